#pragma once
// One conversation of a dialog resource: a named set of branches between which it moves by branch
// name, starting at the branch named "start" (any case).
#include "dialog/DialogBase.h"

class DialogBranch;

class DialogDialog : public DialogBase {
public:
    DialogDialog();
    // With a start branch named "START".
    explicit DialogDialog(const String &resourceName);
    DialogDialog(const String &resourceName, const String &name);
    DialogDialog(const DialogDialog &other);
    DialogDialog &operator=(const DialogDialog &other);

    // A deep copy: this dialog's branches go, the other's are cloned; copying onto itself changes nothing.
    void CopyFrom(const DialogDialog &other);

    Ptr<DialogBranch> GetBranch(int32_t index);
    Ptr<DialogBranch> FindBranch(const String &name);
    Ptr<DialogBranch> GetStartBranch() { return FindBranch(String("start")); }
    int32_t FindBranchIndex(Ptr<DialogBranch> branch);
    bool HasBranch(int32_t id) const;
    bool MoveBranch(Ptr<DialogBranch> branch, DialogBase::ShiftDir dir);
    void RemoveBranchAt(int32_t index);
    bool RemoveBranch(Ptr<DialogBranch> &branch);
    bool RemoveLastBranch();
    // A new branch named "branch " and the first free number.
    Ptr<DialogBranch> AddBranch();
    void AddBranchCopy(Ptr<DialogBranch> source);
    void Dump(String &text);

    Handle<PropertySet> GetDefaultProps() override;
    void RemoveChildren() override;
    const String &GetDisplayName() override { return mName; }
    void RefreshStyleGuides(bool flag, bool update) override;
    void UpdateStyleOverrides(const StyleOverrides &inherited) override;
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    static int32_t GetClassElemType() { return DialogUtils::eElem_Dialog; }
    static void CreateDefaultProps();
    static MetaClassDescription *InternalGetMetaClassDescription();

    String mName;
    DArray<int32_t> mBranches;

private:
    void AddStartBranch();
};
