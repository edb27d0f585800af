#pragma once
// A choice, or what a branch plays on entry or exit, or a solo item a script runs on its own: an
// ordered list of exchanges of which a run plays one, with its scripts, jump target, exit trigger
// and fallback settings.
#include "dialog/DialogBase.h"
#include "dialog/LanguageResourceProxy.h"

class DialogExchange;

class DialogItem : public DialogBase {
public:
    // The description makes empty elements, as reading does; copies are made by the resource, which
    // gives them ids of their own.
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;

    DialogItem();
    explicit DialogItem(const String &resourceName);
    DialogItem(const String &resourceName, const String &name);
    DialogItem(const DialogItem &other);
    DialogItem &operator=(const DialogItem &other);

    // A deep copy: this item's exchanges go, the other's are cloned; copying onto itself changes nothing.
    void CopyFrom(const DialogItem &other);

    Ptr<DialogExchange> GetExchange(int32_t index);
    int32_t FindExchangeIndex(Ptr<DialogExchange> exchange);
    bool HasExchange(int32_t id) const;
    Ptr<DialogExchange> AddExchange();
    void AddExchangeCopy(Ptr<DialogExchange> source);
    void RemoveExchangeAt(int32_t index);
    bool RemoveExchange(Ptr<DialogExchange> &exchange);
    bool RemoveLastExchange();
    void RemoveAllExchanges();
    bool MoveExchange(Ptr<DialogExchange> exchange, DialogBase::ShiftDir dir);
    void DumpExchanges(String &text);

    Handle<PropertySet> GetDefaultProps() override;
    void RemoveChildren() override { RemoveAllExchanges(); }
    void GetLangDBIDs(DArray<int32_t> &ids) override;
    const String &GetDisplayName() override;
    void RefreshStyleGuides(bool, bool) override {}
    void UpdateStyleOverrides(const StyleOverrides &inherited) override;
    bool IsVisible() override;
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    static int32_t GetClassElemType() { return DialogUtils::eElem_Item; }
    static void CreateDefaultProps();
    static MetaClassDescription *InternalGetMetaClassDescription();

    DArray<int32_t> mExchanges;
    String mName;
    LanguageResourceProxy mDispTextProxy;
    int32_t mPlaybackMode = 0;
    String mEnterScript;
    String mExitScript;
    int32_t mExitTrigger = 0;
    String mBranchLink;
    d_bool mbSpoken = true;
    d_bool mbFallbackModeOn;
    int32_t mFallbackInput = 0;
    d_bool mbResetCurExchangeOnBranchReEntry;

private:
    String mDisplayName;
};
