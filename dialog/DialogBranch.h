#pragma once
// A node of a dialog where the player is offered choices: enter items (one plays on entry), choice
// items and exit items (one plays on leaving), and scripts for entering and leaving.
#include "dialog/DialogBase.h"

class DialogItem;

class DialogBranch : public DialogBase {
public:
    // The description makes empty elements, as reading does; copies are made by the resource, which
    // gives them ids of their own.
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;

    // Which list a copied item goes to.
    enum ItemList : int32_t {
        eList_Enter = 0,
        eList_Exit = 1,
        eList_Choice = 2,
    };

    DialogBranch();
    explicit DialogBranch(const String &resourceName);
    DialogBranch(const String &resourceName, const String &name);
    DialogBranch(const DialogBranch &other);
    DialogBranch &operator=(const DialogBranch &other);

    // A deep copy: this branch's items go, the other's are cloned; copying onto itself changes nothing.
    void CopyFrom(const DialogBranch &other);

    // Per list: by identity, by name ignoring case, by index, removal, and a new item named by the
    // first free number after the list's base name.
    int32_t FindItemIndexInList(DArray<int32_t> &list, Ptr<DialogItem> item);
    Ptr<DialogItem> FindItemByNameInList(DArray<int32_t> &list, const String &name);
    Ptr<DialogItem> GetItemInList(DArray<int32_t> &list, int32_t index);
    bool RemoveItemFromList(DArray<int32_t> &list, Ptr<DialogItem> item);
    void RemoveItemAtIndexInList(DArray<int32_t> &list, int32_t index);
    bool RemoveLastOfList(DArray<int32_t> &list);
    Ptr<DialogItem> AddNewItemToList(DArray<int32_t> &list, const String &baseName);

    int32_t FindItemIndex(Ptr<DialogItem> item) { return FindItemIndexInList(mItems, item); }
    int32_t FindEnterItemIndex(Ptr<DialogItem> item) { return FindItemIndexInList(mEnterItems, item); }
    int32_t FindExitItemIndex(Ptr<DialogItem> item) { return FindItemIndexInList(mExitItems, item); }
    Ptr<DialogItem> FindItem(const String &name) { return FindItemByNameInList(mItems, name); }
    Ptr<DialogItem> FindEnterItem(const String &name) { return FindItemByNameInList(mEnterItems, name); }
    Ptr<DialogItem> FindExitItem(const String &name) { return FindItemByNameInList(mExitItems, name); }
    Ptr<DialogItem> GetItem(int32_t index) { return GetItemInList(mItems, index); }
    Ptr<DialogItem> GetEnterItem(int32_t index) { return GetItemInList(mEnterItems, index); }
    Ptr<DialogItem> GetExitItem(int32_t index) { return GetItemInList(mExitItems, index); }
    bool RemoveItem(Ptr<DialogItem> item) { return RemoveItemFromList(mItems, item); }
    bool RemoveEnterItem(Ptr<DialogItem> item) { return RemoveItemFromList(mEnterItems, item); }
    bool RemoveExitItem(Ptr<DialogItem> item) { return RemoveItemFromList(mExitItems, item); }
    void RemoveItemAt(int32_t index) { RemoveItemAtIndexInList(mItems, index); }
    void RemoveEnterItemAt(int32_t index) { RemoveItemAtIndexInList(mEnterItems, index); }
    void RemoveExitItemAt(int32_t index) { RemoveItemAtIndexInList(mExitItems, index); }
    bool RemoveLastItem() { return RemoveLastOfList(mItems); }
    bool RemoveLastEnterItem() { return RemoveLastOfList(mEnterItems); }
    bool RemoveLastExitItem() { return RemoveLastOfList(mExitItems); }
    Ptr<DialogItem> AddItem();
    Ptr<DialogItem> AddEnterItem();
    Ptr<DialogItem> AddExitItem();

    bool HasItem(int32_t id) const;
    bool RemoveItemAnywhere(Ptr<DialogItem> item);
    bool MoveItem(Ptr<DialogItem> item, DialogBase::ShiftDir dir);
    void AddItemCopy(Ptr<DialogItem> source, int32_t list);
    void Dump(String &text);
    void DumpItem(int32_t id, String &text);

    Handle<PropertySet> GetDefaultProps() override;
    void RemoveChildren() override;
    const String &GetDisplayName() override { return mName; }
    void RefreshStyleGuides(bool flag, bool update) override;
    void UpdateStyleOverrides(const StyleOverrides &inherited) override;
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    static int32_t GetClassElemType() { return DialogUtils::eElem_Branch; }
    static void CreateDefaultProps();
    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);

    String mName;
    DArray<int32_t> mItems;
    int32_t mEnterItemID = 0;
    int32_t mExitItemID = 0;
    DArray<int32_t> mEnterItems;
    DArray<int32_t> mExitItems;
    String mEnterScript;
    String mExitScript;
};
