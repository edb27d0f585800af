#pragma once
// One short turn of a conversation: an ordered list of lines, the chore that plays them, scripts
// for its start and end, an exit trigger, a branch to go to afterwards and an optional display
// text. Its chore can be generated from its lines: one language line per line on the speaking
// agent, one after another with short pauses.
#include "core/DCArray.h"
#include "dialog/DialogBase.h"
#include "dialog/LanguageResourceProxy.h"

class DialogLine;

class DialogExchange : public DialogBase {
public:
    // The description makes empty elements, as reading does; copies are made by the resource, which
    // gives them ids of their own.
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;

    // A line that takes part in a generated chore: who speaks it, in which style, and its record.
    class LineInfo {
    public:
        static MetaClassDescription *InternalGetMetaClassDescription();

        String mAgentName;
        StyleGuideRef *mpStyleGuideRef = nullptr;
        LanguageResourceProxy *mpLangResProxy = nullptr;
    };

    DialogExchange();
    explicit DialogExchange(const String &resourceName);
    DialogExchange(const DialogExchange &other);
    // A deep copy: this exchange's lines go, the other's are cloned; copying onto itself changes nothing.
    DialogExchange &operator=(const DialogExchange &other);

    Ptr<DialogLine> GetLine(int32_t index);
    bool HasLine(int32_t id) const;
    Ptr<DialogLine> AddLine();
    void AddLineCopy(Ptr<DialogLine> line);
    void RemoveLine(int32_t index);
    bool RemoveLastLine();
    void MoveLinesFrom(DialogExchange &other);
    // "Exchange:<<id:N>>\n" (unless lines only), then each line's dump and a line end.
    void Dump(String &text, bool linesOnly);
    // The lines' dumps without hidden ids.
    void GetPlainText(String &text);

    // Writes an empty chore of the name under the home directory's "Chores\Dialog\" and binds mhChore
    // to it. A name that would leave that folder is refused.
    Handle<Chore> CreateChore(const String &name);
    // Fills the chore with one language line per line on its speaker's agent, one after another,
    // and saves it. Style references come from the map (the exchange's own overrides when it
    // points at null), else from the actor's style guide.
    void GenerateChoreContents(StyleOverrides **styleOverrides);
    // The entries' agents lose their language lines, and missing agents are added.
    void PrepChoreAgents(const DCArray<LineInfo> &lines);
    // One block per line, from 0, with a pause of 0.25 to 0.35 s after each; the chore ends with the last.
    void LayOutLines(const DCArray<LineInfo> &lines);
    // The chore's per-agent style references become the entries'.
    void AutoActChoreAgents(const DCArray<LineInfo> &lines);

    Handle<PropertySet> GetDefaultProps() override;
    void RemoveChildren() override;
    void GetLangDBIDs(DArray<int32_t> &ids) override;
    const String &GetDisplayName() override;
    void RefreshStyleGuides(bool, bool) override {}
    void UpdateStyleOverrides(const StyleOverrides &inherited) override;
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    static int32_t GetClassElemType() { return DialogUtils::eElem_Exchange; }
    static void CreateDefaultProps();
    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);

    DArray<int32_t> mLines;
    String mBranchLink;
    String mEnterScript;
    String mExitScript;
    int32_t mExitTrigger = 0;
    Handle<Chore> mhChore;
    LanguageResourceProxy mDispTextProxy;
    int32_t mCachedID = -1;
    StyleOverrides mActorStyleOverrides;

private:
    String mDisplayName;
};
