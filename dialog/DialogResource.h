#pragma once
// The dialogs of the game ("dlg"): a graph of elements of six kinds (dialogs, branches, items,
// exchanges, lines, texts), each kind in its own map from id to element. Elements refer to each
// other by id; three id lists name the dialogs, solo items and texts found by name. The resource
// owns every element; creating, cloning and removing elements goes through it.
#include <cstdint>

#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "dialog/DialogBase.h"

class DialogBranch;
class DialogDialog;
class DialogExchange;
class DialogItem;
class DialogLine;
class DialogText;
class MetaStream;

class DialogResource {
public:
    DialogResource();
    ~DialogResource();
    DialogResource(const DialogResource &) = delete;
    DialogResource &operator=(const DialogResource &) = delete;

    // ---- Lookup ----
    Ptr<DialogDialog> FindDialog(const String &name);
    Ptr<DialogItem> FindSoloItem(const String &name);
    Ptr<DialogText> FindText(const String &name);
    Ptr<DialogDialog> GetDialogAt(int32_t index);
    Ptr<DialogItem> GetSoloItemAt(int32_t index);
    Ptr<DialogText> GetTextAt(int32_t index);
    // The element's id in its kind's map; 0 when it is not there.
    int32_t ToID(const DialogDialog *element);
    int32_t ToID(const DialogBranch *element);
    int32_t ToID(const DialogItem *element);
    int32_t ToID(const DialogExchange *element);
    int32_t ToID(const DialogLine *element);
    int32_t ToID(const DialogText *element);

    // ---- Creation: a new element under a new id; no list changes ----
    int32_t AddRes(Ptr<DialogDialog> *element);
    int32_t AddRes(Ptr<DialogBranch> *element);
    int32_t AddRes(Ptr<DialogItem> *element);
    int32_t AddRes(Ptr<DialogExchange> *element);
    int32_t AddRes(Ptr<DialogLine> *element);
    int32_t AddRes(Ptr<DialogItem> *element, const String &name);
    int32_t AddRes(Ptr<DialogText> *element, const String &name);
    // A new element named by the first free number, appended to its list.
    Ptr<DialogDialog> NewDialog();
    Ptr<DialogItem> NewSoloItem();
    Ptr<DialogText> NewText();
    int32_t GetNextChoreID();

    // ---- Cloning: a deep copy under a new id ----
    int32_t CloneResDialog(int32_t id, Ptr<DialogDialog> *clone);
    int32_t CloneResBranch(int32_t id, Ptr<DialogBranch> *clone);
    int32_t CloneResItem(int32_t id, Ptr<DialogItem> *clone);
    int32_t CloneResExchange(int32_t id, Ptr<DialogExchange> *clone);
    int32_t CloneResLine(int32_t id, Ptr<DialogLine> *clone);
    void CloneDialog(Ptr<DialogDialog> dialog);
    void CloneSoloItem(Ptr<DialogItem> item);

    // ---- Removal: the element and, through RemoveChildren, what only it used ----
    void RemoveResDialog(int32_t id);
    void RemoveResBranch(int32_t id);
    void RemoveResItem(int32_t id);
    void RemoveResExchange(int32_t id);
    void RemoveResLine(int32_t id);
    void RemoveResText(int32_t id);
    void RemoveDialog(const String &name);
    void RemoveSoloItem(const String &name);
    void RemoveText(const String &name);
    // A child leaves the resource only when no other element, nor the solo-item list, still
    // names it; elements remove their children through these.
    void RemoveChildBranch(int32_t id);
    void RemoveChildItem(int32_t id);
    void RemoveChildExchange(int32_t id);
    void RemoveChildLine(int32_t id);
    void RemoveUnreferencedElems();
    void CleanUpAll();

    // ---- Order ----
    bool ShiftDialog(Ptr<DialogDialog> *dialog, DialogBase::ShiftDir dir);
    bool ShiftSoloItem(Ptr<DialogItem> *item, DialogBase::ShiftDir dir);
    bool ShiftText(Ptr<DialogText> *text, DialogBase::ShiftDir dir);

    // ---- Language-database ids ----
    void FindAllLangDBIDs(DArray<int32_t> &ids);
    static void FindLangDBIDsInAllResources(DArray<int32_t> &ids);
    int32_t CountAllOccurrencesOfID(int32_t id);
    void AddLangDBIDCounts(Map<int32_t, int32_t> &counts);

    // ---- Style guides ----
    // Every dialog and solo item works out its elements' style overrides from nothing inherited.
    void UpdateAllStyleOverrides();
    void RefreshAllStyleGuides(bool flag);

    // ---- Listing ----
    void ListAllLines(DCArray<String> &rows);
    void ListItemLines(DCArray<String> &rows, Ptr<DialogItem> item);

    // Writes the agent module prototype "module_dialog.prop".
    static void CreateModuleProperties();

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);

    Map<int32_t, Ptr<DialogDialog>> mDialogMap;
    Map<int32_t, Ptr<DialogBranch>> mBranchMap;
    Map<int32_t, Ptr<DialogItem>> mItemMap;
    Map<int32_t, Ptr<DialogExchange>> mExchangeMap;
    Map<int32_t, Ptr<DialogLine>> mLineMap;
    Map<int32_t, Ptr<DialogText>> mTextMap;
    int32_t miNextDialogID = 1;
    int32_t miNextBranchID = 1;
    int32_t miNextItemID = 1;
    int32_t miNextExchangeID = 1;
    int32_t miNextLineID = 1;
    int32_t miNextTextID = 1;
    int32_t miNextChoreID = 1;
    String mResourceName;
    DArray<int32_t> mDialogs;
    DArray<int32_t> mSoloItems;
    DArray<int32_t> mTexts;

private:
    void Write(MetaStream &stream);
    void Read(MetaStream &stream);
    // Whether an element other than the one with the parent id names the child.
    bool IsBranchUsed(int32_t id) const;
    bool IsItemUsed(int32_t id) const;
    bool IsExchangeUsed(int32_t id) const;
    bool IsLineUsed(int32_t id) const;
};
