/*
 * Holds an exchange's lines as ids into the dialog resource and turns them into a chore that plays
 * them. CreateChore writes an empty chore file and points mhChore at it; GenerateChoreContents
 * then fills that chore, so it has to come second. Filling collects one LineInfo for each usable
 * line, makes sure the speaking agents exist, lays the lines out one after another in time, and
 * finally hands over the style guides and lets the agents act. Problems are reported on the
 * console, and a bad line is skipped without stopping the rest.
 */
#include "dialog/DialogExchange.h"

#include "Shared/Elements/FilenameUtils.h"
#include "animation/StyleGuide.h"
#include "chore/Chore.h"
#include "core/ConsoleBase.h"
#include "core/TRange.h"
#include "dialog/ActorAgentMapper.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogResource.h"
#include "dialog/LanguageResource.h"
#include "dialog/LineTextProcessing.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheMgr.h"

namespace {

const char kExchangeDefaultProps[] = "Default_Dialog_Exchange.prop";
// The rule flag an exchange read from a file loses.
constexpr int32_t kRuleConditionFlag = 1;

// Generated chores live in this folder of the home directory.
const char kChoreFolder[] = "Chores\\Dialog\\";
// The fade of a line's block and the pause after a line.
constexpr float kLineFade = 0.25f;
const TRange<float> kLinePause(0.25f, 0.35f);

void ExchangeSays(const String &text) {
    // Without a console the message is dropped, so callers cannot count on it being seen.
    if (ConsoleBase *console = ConsoleFor())
        *console << text;
}

// Whether a chore name stays inside the chore folder: no folder part and no climbing.
bool StaysInFolder(const String &name) {
    // Two dots are refused anywhere in the name, so "wait..what.chore" is turned down although it
    // names no folder.
    return name.find('/') == String::npos && name.find('\\') == String::npos && name.find("..") == String::npos;
}

} // namespace

DialogExchange::DialogExchange() : DialogBase(String()) {
    InitRule();
}

DialogExchange::DialogExchange(const String &resourceName) : DialogBase(resourceName) {
    mDialogElemType = DialogUtils::eElem_Exchange;
    InitRule();
}

DialogExchange::DialogExchange(const DialogExchange &other) : DialogBase(other.mResourceName) {
    *this = other;
}

DialogExchange &DialogExchange::operator=(const DialogExchange &other) {
    // Without this check RemoveChildren would delete the lines before they could be cloned.
    if (this == &other)
        return *this;
    RemoveChildren();
    CopyBase(other);
    mBranchLink = other.mBranchLink;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mDispTextProxy = other.mDispTextProxy;
    mCachedID = other.mCachedID;
    mExitTrigger = other.mExitTrigger;
    // The lines below are cloned, but the chore is not: both exchanges then refer to the same one,
    // and generating contents for one changes it for the other.
    mhChore = other.mhChore;
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    // Without a resource the fields above are still copied, and the exchange is left without
    // lines.
    if (!resource)
        return *this;
    for (int32_t i = 0; i < other.mLines.mSize; ++i) {
        const int32_t id = resource->CloneResLine(other.mLines.mpStorage[i], nullptr);
        // An id of 0 stands for a failed clone and is not listed, so later lines move up one
        // place.
        if (id != 0)
            mLines.Append() = id;
    }
    return *this;
}

Ptr<DialogLine> DialogExchange::GetLine(int32_t index) {
    if (index < 0 || index >= mLines.mSize)
        return nullptr;
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    if (!resource)
        return nullptr;
    // The list and the map can disagree; an id that the map lacks gives null, and callers have to
    // check for it.
    const auto it = resource->mLineMap.find(mLines.mpStorage[index]);
    return it == resource->mLineMap.end() ? nullptr : it->second;
}

bool DialogExchange::HasLine(int32_t id) const {
    for (int32_t i = 0; i < mLines.mSize; ++i)
        if (mLines.mpStorage[i] == id)
            return true;
    return false;
}

Ptr<DialogLine> DialogExchange::AddLine() {
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    if (!resource)
        return nullptr;
    Ptr<DialogLine> line;
    // The resource creates and keeps the line; the exchange records its id alone.
    mLines.Append() = resource->AddRes(&line);
    return line;
}

void DialogExchange::AddLineCopy(Ptr<DialogLine> line) {
    if (!line)
        return;
    if (Ptr<DialogLine> copy = AddLine())
        copy->CopyFrom(*line);
}

void DialogExchange::RemoveLine(int32_t index) {
    if (index < 0 || index >= mLines.mSize)
        return;
    // The id must be saved before the shift: with 4, 6, 8 and index 0 the list becomes 6, 8, and
    // the resource is then told to drop 4.
    const int32_t id = mLines.mpStorage[index];
    for (int32_t i = index; i + 1 < mLines.mSize; ++i)
        mLines.mpStorage[i] = mLines.mpStorage[i + 1];
    --mLines.mSize;
    Handle<DialogResource> handle = GetDialogResource();
    if (DialogResource *resource = handle.GetObject())
        resource->RemoveChildLine(id);
}

bool DialogExchange::RemoveLastLine() {
    if (mLines.mSize == 0)
        return false;
    RemoveLine(mLines.mSize - 1);
    return true;
}

// The lines are copied into new lines of this exchange and the old ones are then removed, so ids
// taken from the other exchange no longer apply. Lines this exchange had before are lost.
void DialogExchange::MoveLinesFrom(DialogExchange &other) {
    if (this == &other)
        return;
    RemoveChildren();
    for (int32_t i = 0; i < other.mLines.mSize; ++i) {
        Ptr<DialogLine> source = other.GetLine(i);
        // Added even if the source object is missing, so an unresolved line becomes a blank one
        // and the order and positions of the others are kept.
        Ptr<DialogLine> line = AddLine();
        if (source && line)
            *line = *source;
    }
    other.RemoveChildren();
}

void DialogExchange::Dump(String &text, bool linesOnly) {
    if (!linesOnly) {
        Handle<DialogResource> handle = GetDialogResource();
        // The id is refreshed when the resource can be reached; otherwise the last one known is
        // written.
        if (DialogResource *resource = handle.GetObject())
            mCachedID = resource->ToID(this);
        text += "Exchange:" + LineText::kHiddenIdOpen + JoinKeyValue(LineText::kHiddenIdKey, String(mCachedID)) +
                LineText::kHiddenIdClose + "\n";
    }
    for (int32_t i = 0; i < mLines.mSize; ++i)
        if (Ptr<DialogLine> line = GetLine(i)) {
            line->Dump(text);
            text += "\n";
        }
}

void DialogExchange::GetPlainText(String &text) {
    Dump(text, true);
    // The hidden spans are cut from the whole string, including what the caller had in it before,
    // since Dump appends to it.
    text = StripDelimitedSpans(text, LineText::kHiddenIdOpen.c_str(), LineText::kHiddenIdClose.c_str());
}

void DialogExchange::UpdateStyleOverrides(const StyleOverrides &inherited) {
    // Emptied first so that actors no longer overridden do not linger. GenerateChoreContents can
    // hand out a pointer to this map, and its holder sees the change.
    mActorStyleOverrides.clear();
    UpdateActorStyleOverrides(inherited, mActorStyleOverrides);
}

// Returns the handle on failure too. An empty name clears it, but the other failures leave it as
// it was, so a handle with a chore in it may still be the old one and does not prove success.
Handle<Chore> DialogExchange::CreateChore(const String &name) {
    if (mhChore.GetObject())
        ExchangeSays(
            String(
                "Warning: DialogExchange::CreateChore called when exchange has an existing chore.  Old: ") +
            mhChore.GetObjectName() + " New: " + name + "\n");
    if (name.empty()) {
        ExchangeSays(String("CreateChore") + "Error, CreateChore called with empty name\n");
        mhChore.ClearHandle();
        return mhChore;
    }
    String fileName = name;
    // "scene" becomes "scene.chore" and "scene.v2" becomes "scene.v2.chore", while "scene.chore"
    // stays as it is.
    if (!String::IsEqualNoCase(String::GetExtension(fileName), String("chore")))
        fileName += ".chore";
    // Spaces go as well: "Meet Bob?" has become "Meet Bob?.chore" by now and ends up as
    // "MeetBob.chore".
    String::RemoveChars(fileName, String(":\"<> *?"));
    // Checked after the characters are removed, because removing them can bring two dots together:
    // ". ." turns into "..".
    if (!StaysInFolder(fileName)) {
        ExchangeSays(String("CreateChore") +
                     "Error, CreateChore called with a name that leaves the chore folder: " + name + "\n");
        return mhChore;
    }
    FileSysBase *files = gpFileSys;
    // The bare name is tested, not the path, because the handle later finds the chore by that name
    // alone. If "MeetBob.chore" is taken, "_MeetBob.chore" is tried, then "__MeetBob.chore".
    while (files && files->FileExists(fileName))
        fileName = "_" + fileName;
    const String folder = (files ? files->GetHomeDirectory() : String()) + kChoreFolder;
    const String path = folder + fileName;
    // Creating the folder needs the platform's separators, while the lookup and the stream below
    // keep using the path with backslashes.
    String posixFolder = folder;
    FixPathSeparatorsIn(posixFolder);
    CreateDirectoryPath(posixFolder.c_str());
    // The stream writes where the file system knows the folder; anywhere else is refused.
    if (!files || !files->FindDirectory(folder)) {
        ExchangeSays(String("CreateChore") + "Error, the chore folder " + folder +
                     " is not a folder of the game\n");
        return mhChore;
    }

    Chore chore;
    chore.mName = fileName;
    MetaStream stream;
    if (!stream.Open(path, MetaStream::eMode_Write)) {
        ExchangeSays(String("CreateChore") + "Error, unable to write " + path + "\n");
        return mhChore;
    }
    PerformMetaOperation(&chore, MetaClassDescription_Typed<Chore>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    // The file has to be complete before the handle is pointed at it.
    stream.Close();
    ExchangeSays(String("Created chore ") + path + "\n");
    // This concerns the record the handle refers to so far, so it must come before the handle
    // takes the new name.
    if (CachedObjInterface *record = mhChore.GetHandleObjectInfo())
        record->MarkForReload();
    mhChore = fileName;
    return mhChore;
}

// The argument works both ways. Null means no overrides are used; a pointer to null is set to this
// exchange's own map, which the caller may use as long as the exchange lives; a pointer to a map
// has that map used.
void DialogExchange::GenerateChoreContents(StyleOverrides **styleOverrides) {
    Chore *chore = mhChore.GetObject();
    if (!chore) {
        ExchangeSays(String("GenerateChoreContents") +
                     "Error, GenerateChore called with invalid chore handle\n");
        return;
    }
    if (styleOverrides && !*styleOverrides)
        *styleOverrides = &mActorStyleOverrides;
    const StyleOverrides *given = styleOverrides ? *styleOverrides : nullptr;
    // The old contents go before the lines are looked at. If no line turns out usable, the chore
    // stays empty in memory and the save at the end is not reached.
    chore->Clear();
    // Holds the guides loaded for actors without an override. The LineInfo entries point into it,
    // so it must outlive the three steps below, and adding another actor must not move the entries
    // already there.
    StyleOverrides local;
    DCArray<LineInfo> lines;
    for (int32_t i = 0; i < mLines.mSize; ++i) {
        Ptr<DialogLine> line = GetLine(i);
        if (!line)
            continue;
        String actor = line->mLangResProxy.GetPrefix();
        // Both maps are searched with the lower case name, so the keys of a given map have to be
        // lower case too.
        String::ToLower(actor);
        String agent = ActorAgentMapper::GameActorToAgent(actor);
        if (agent.empty()) {
            ExchangeSays(String("Warning: no actor to agent map set up for agent \"") + actor + "\"\n");
            // An actor without a mapping is its own agent, so the agent stays empty only if the
            // actor is empty.
            agent = actor;
        }
        StyleGuideRef *reference = nullptr;
        if (given) {
            const auto it = given->find(actor);
            // The cast drops const, but a given entry is only read here and later copied;
            // SetStyleGuide is called on entries of local alone.
            if (it != given->end())
                reference = const_cast<StyleGuideRef *>(&it->second);
        }
        if (!reference) {
            const auto it = local.find(actor);
            if (it != local.end())
                reference = &it->second;
        }
        if (!reference) {
            // For an actor "bob" the guide is looked up as "bob." plus the extension of the style
            // guide class.
            Handle<StyleGuide> guide(actor + "." + MetaClassDescription_Typed<StyleGuide>::GetMetaClassDescription()->mpExt);
            if (!guide.GetObject()) {
                ExchangeSays(String("GenerateChoreContents") +
                             ": Error, Unable to locate style guide for actor " + actor +
                             ".  Cannot process line b/c agent is unknown.\n");
                continue;
            }
            // The entry is made only once the guide is known to exist. Further lines of the same
            // actor find it in local and do not load the guide again.
            reference = &local[actor];
            reference->SetStyleGuide(guide.GetHandleObjectInfo());
        }
        if (!reference->mhStyleGuide.GetObject()) {
            ExchangeSays(String("GenerateChoreContents") +
                         ": Error, Style guide handle is not set for actor " + actor +
                         ".  Cannot process line b/c agent is unknown.\n");
            continue;
        }
        if (agent.empty()) {
            ExchangeSays(String("GenerateChoreContents") + ": Error, Style guide for actor " + actor +
                         " unknown due to lack of actor/agent map entry.  Cannot process line b/c agent is "
                         "unknown.\n");
            continue;
        }
        // This reference is filled before the next Push_Back, which may move the array's elements.
        LineInfo &info = lines.Push_Back();
        info.mAgentName = agent;
        info.mpStyleGuideRef = reference;
        // Points into the line object itself, so no line may be removed until the chore is
        // finished.
        info.mpLangResProxy = &line->mLangResProxy;
    }
    if (lines.mSize == 0)
        return;
    // The order matters: LayOutLines looks up the agents that PrepChoreAgents adds, and the acting
    // comes after the lines have their places in time.
    PrepChoreAgents(lines);
    LayOutLines(lines);
    AutoActChoreAgents(lines);
    if (CachedObjInterface *record = mhChore.GetHandleObjectInfo())
        record->QuickSave();
}

void DialogExchange::PrepChoreAgents(const DCArray<LineInfo> &lines) {
    Chore *chore = mhChore.GetObject();
    if (!chore) {
        ExchangeSays(String("PrepChoreAgents") + " Error - PrepChoreAgents called with a bad chore handle\n");
        return;
    }
    for (int32_t a = 0; a < chore->GetNumAgents(); ++a) {
        ChoreAgent *agent = chore->GetAgent(a);
        bool speaks = false;
        for (int32_t i = 0; i < lines.mSize && !speaks; ++i)
            speaks = String::IsEqualNoCase(agent->GetAgentName(), lines.mpStorage[i].mAgentName);
        if (!speaks)
            continue;
        for (int32_t r = 0; r < agent->mResources.mSize;) {
            const int32_t id = agent->mResources.mpStorage[r];
            // The range check keeps a stale id in the agent's list from being used to fetch a
            // resource; such an id is stepped over.
            if (id >= 0 && id < chore->GetNumResources() &&
                String::IsEqualNoCase(String::GetExtension(chore->GetResource(id)->mResName), String("langres")))
                chore->RemoveResource(id); // the agent's list loses the id: the same position is looked at again
            else
                ++r;
        }
    }
    for (int32_t i = 0; i < lines.mSize; ++i)
        if (chore->FindAgent(lines.mpStorage[i].mAgentName) < 0)
            chore->AddAgent(lines.mpStorage[i].mAgentName, Set<String>());
}

void DialogExchange::LayOutLines(const DCArray<LineInfo> &lines) {
    Chore *chore = mhChore.GetObject();
    if (!chore)
        return;
    float start = 0.0f;
    for (int32_t i = 0; i < lines.mSize; ++i) {
        const LineInfo &info = lines.mpStorage[i];
        const int32_t agentIndex = chore->FindAgent(info.mAgentName);
        LanguageResource *record = info.mpLangResProxy ? info.mpLangResProxy->GetRecord() : nullptr;
        // A line left out takes up no time: start is not moved, and the next line begins where
        // this one would have.
        if (agentIndex < 0 || !record) {
            ExchangeSays(String("LayOutLines") + ": Error, line " +
                         String(info.mpLangResProxy ? info.mpLangResProxy->mLangID : -1) +
                         " has no record in the game language database and is left out\n");
            continue;
        }
        const int32_t id = chore->AddResource(record->mhSelf.GetObjectName());
        ChoreResource *resource = chore->GetResource(id);
        resource->AddBlock(start, kLineFade);
        chore->GetAgent(agentIndex)->AddResource(id);
        // The next line starts after this one's length and a random pause. A line of 2 seconds at
        // 0 with a pause of 0.3 puts the next at 2.3; if that one lasts 1.5 with a pause of 0.25,
        // the third starts at 4.05.
        start = start + kLinePause.GetRandom() + resource->mResLength;
    }
    chore->SetLength(-1.0f);
}

void DialogExchange::AutoActChoreAgents(const DCArray<LineInfo> &lines) {
    Chore *chore = mhChore.GetObject();
    if (!chore) {
        ExchangeSays(String("AutoActChoreAgents") + ": Error, called with invalid chore handle\n");
        return;
    }
    if (Map<String, StyleGuideRef> *references = chore->GetStyleGuideRefs()) {
        references->clear();
        for (int32_t i = 0; i < lines.mSize; ++i)
            if (lines.mpStorage[i].mpStyleGuideRef)
                (*references)[lines.mpStorage[i].mAgentName] = *lines.mpStorage[i].mpStyleGuideRef;
    }
    // Every agent of the chore acts.
    chore->AutoAct(String());
}

MetaClassDescription *DialogExchange::LineInfo::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<LineInfo>([](MetaClassDescription &) {});
}

Handle<PropertySet> DialogExchange::GetDefaultProps() {
    return FindDefaultProps(kExchangeDefaultProps);
}

void DialogExchange::CreateDefaultProps() {
    AddDefaultProps(kExchangeDefaultProps, new PropertySet());
}

void DialogExchange::RemoveChildren() {
    // RemoveLastLine answers false once the list is empty, which ends the loop.
    while (RemoveLastLine()) {
    }
}

// Reports the exchange's own display text; the ids of its lines are not included.
void DialogExchange::GetLangDBIDs(DArray<int32_t> &ids) {
    if (mDispTextProxy.HasRecord())
        ids.Append() = mDispTextProxy.mLangID;
}

// The reference points into this exchange, and mDisplayName is rewritten on the next call that
// falls back to the first line, so copy the text to keep it. With no display text and no lines the
// result is empty.
const String &DialogExchange::GetDisplayName() {
    if (!mDispTextProxy.GetText().empty())
        return mDispTextProxy.mText;
    mDisplayName.clear();
    if (Ptr<DialogLine> line = GetLine(0))
        mDisplayName = line->mLangResProxy.GetText();
    return mDisplayName;
}

MetaClassDescription *DialogExchange::GetMetaClassDescription() {
    return MetaClassDescription_Typed<DialogExchange>::GetMetaClassDescription();
}

void DialogExchange::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                             const MetaMemberDescription *pMember, void *pArgs) {
    // Has to run first: reading fills in the rule, and the lines below then take its conditions
    // out again. When writing, the rule is left alone.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    auto *exchange = static_cast<DialogExchange *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (!exchange || !stream || stream->mMode != MetaStream::eMode_Read)
        return;
    exchange->mRule.mConditionalProperties.Clear();
    // Clears this one bit and keeps the others: flags of 5 become 4.
    exchange->mRule.mFlags.mFlags &= ~kRuleConditionFlag;
}

MetaClassDescription *DialogExchange::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogExchange>([](MetaClassDescription &description) {
        static MetaOperationDescription panel, serialize;
        MetaHelpers::InstallOperation(description, panel, MetaOp_AddToPanel, &MetaHelpers::AddNothingToPanel);
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &DialogExchange::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<DialogBase> base;
        static MetaHelpers::MemberStorage<DArray<int32_t>> lines;
        // Members of the same type still get a storage object each. The storage is static so that
        // it outlasts this registration.
        static MetaHelpers::MemberStorage<String> link, enter, exit;
        static MetaHelpers::MemberStorage<LanguageResourceProxy> proxy;
        static MetaHelpers::MemberStorage<int32_t> trigger;
        static MetaHelpers::MemberStorage<Handle<Chore>> chore;
        using E = DialogExchange;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_DialogBase",
                                        MetaHelpers::BaseClassOffset<E, DialogBase>());
        MetaHelpers::AddMember(description, lines, "mLines", MetaHelpers::MemberOffset<E>(&E::mLines));
        MetaHelpers::AddMember(description, link, "mBranchLink", MetaHelpers::MemberOffset<E>(&E::mBranchLink));
        MetaHelpers::AddMember(description, enter, "mEnterScript", MetaHelpers::MemberOffset<E>(&E::mEnterScript));
        MetaHelpers::AddMember(description, exit, "mExitScript", MetaHelpers::MemberOffset<E>(&E::mExitScript));
        MetaHelpers::AddMember(description, proxy, "mDispTextProxy", MetaHelpers::MemberOffset<E>(&E::mDispTextProxy));
        MetaHelpers::AddMember(description, trigger, "mExitTrigger", MetaHelpers::MemberOffset<E>(&E::mExitTrigger));
        // mCachedID is not among the registered members; Dump gets it again from the resource.
        MetaHelpers::AddMember(description, chore, "mhChore", MetaHelpers::MemberOffset<E>(&E::mhChore));
    });
}
