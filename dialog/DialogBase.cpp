/*
 * Implements what dialog elements share: serialization, the rule, visibility through a dependent
 * branch, style overrides, language texts and the default property sets. An element knows its
 * owner only by resource name and looks it up in the object cache whenever it needs the resource
 * or a sibling branch. Loading reads the described members, then the optional style-guide array,
 * and finally moves the two older property sets into the rule. The default sets live in the cache
 * and are pinned by a static table, which CreateDefaultDialogProps empties before filling it
 * again.
 */
#include "dialog/DialogBase.h"

#include "chore/Chore.h"
#include "core/ConsoleBase.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogText.h"
#include "dialog/LanguageDatabase.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/ObjCacheMgr.h"
#include "script/GameLogic.h"

namespace {

// InitRule and MoveIntoRule both set this, so a rule filled from older sets carries the same flag
// as a newly initialised one.
constexpr int32_t kDialogRuleFlag = 4;

// The default sets stay locked from start-up to shutdown, so that no purge of the caches (a save
// game's load purges them) takes away what no file could bring back.
Handle<PropertySet> &HeldDefaultProps(int32_t index) {
    static Handle<PropertySet> held[5];
    return held[index];
}
int32_t gHeldDefaultProps = 0;

// The array is exactly a DCArray (no class derives from it), so its own destructor is the one to run.
void DeleteStyleGuideRefs(DCArray<StyleGuideRef> *&references) {
    if (references) {
        references->DCArray<StyleGuideRef>::~DCArray();
        ::operator delete(static_cast<void *>(references));
    }
    references = nullptr;
}

} // namespace

DialogBase::DialogBase(const String &resourceName) : mResourceName(resourceName) {}

DialogBase::~DialogBase() {
    DeleteStyleGuideRefs(mpStyleGuideRefs);
}

const String &DialogBase::GetDisplayName() {
    // A reference is returned, so the string has to outlive the call.
    static const String kNone;
    return kNone;
}

void DialogBase::InitRule() {
    mRule.mFlags.mFlags |= kDialogRuleFlag;
    mRule.SetLogicProps(GetGameLogicProps());
    mRule.SetActive(true);
}

// The unique id is left out, so the copy keeps its own and ids do not collide. The style-guide
// references and the two older property sets are not taken over either.
void DialogBase::CopyBase(const DialogBase &other) {
    if (this == &other)
        return;
    mResourceName = other.mResourceName;
    mDialogElemType = other.mDialogElemType;
    mRule = other.mRule;
    mhBackgroundChore = other.mhBackgroundChore;
    mDependentVisBranch = other.mDependentVisBranch;
}

// The owner is looked up by name on each call instead of being stored, so an element keeps no
// reference that would hold its own resource alive. Without a cache manager the handle stays
// empty.
Handle<DialogResource> DialogBase::GetDialogResource() const {
    Handle<DialogResource> resource;
    if (ObjCacheMgr *manager = ObjCacheMgr::Instance())
        resource.SetObject(manager->FindCachedObject(mResourceName));
    return resource;
}

bool DialogBase::IsDependentBranchVisible() {
    if (mDependentVisBranch.empty())
        return true;
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    // An element that names a branch is hidden when the resource or the branch cannot be found;
    // only an empty name means no dependency.
    if (!resource)
        return false;
    DialogBranch *branch = nullptr;
    for (auto &[id, candidate] : resource->mBranchMap)
        if (candidate && String::IsEqualNoCase(candidate->mName, mDependentVisBranch)) {
            branch = candidate;
            break;
        }
    if (!branch)
        return false;
    for (int32_t i = 0; i < branch->mItems.mSize; ++i) {
        // A branch whose only visible items are in fallback mode counts as offering nothing.
        DialogItem *item = branch->GetItem(i);
        if (item && item->IsVisible() && !item->mbFallbackModeOn)
            return true;
    }
    return false;
}

void DialogBase::RefreshStyleGuides(bool, bool update) {
    if (!update)
        return;
    Handle<DialogResource> resource = GetDialogResource();
    // The whole resource is worked out again, because overrides are inherited and a change in one
    // element can reach others.
    if (DialogResource *loaded = resource.GetObject())
        loaded->UpdateAllStyleOverrides();
}

// Adds to the result without clearing it, so entries already present win over both sources.
// try_emplace never replaces: a reference named "Guard.abc" is stored under "guard", and an
// inherited "guard" is then ignored. Lower case makes differently spelled names meet on one key.
void DialogBase::UpdateActorStyleOverrides(const StyleOverrides &inherited, StyleOverrides &result) {
    if (mpStyleGuideRefs) {
        for (int32_t i = 0; i < mpStyleGuideRefs->mSize; ++i) {
            const StyleGuideRef &reference = mpStyleGuideRefs->mpStorage[i];
            String actor = reference.mhStyleGuide.GetObjectName();
            String::RemoveExtension(actor);
            String::ToLower(actor);
            // A false second value means that the actor already had an entry. That entry stays,
            // and the newcomer is only reported.
            if (result.try_emplace(actor, reference).second)
                continue;
            if (ConsoleBase *console = ConsoleFor())
                *console << "UpdateActorStyleOverrides" << " Warning: dialog element \"" << GetDisplayName()
                         << "\" has > 1 style guide reference for actor \"" << actor << "\"\n";
        }
    }
    for (const auto &[actor, reference] : inherited)
        result.try_emplace(actor, reference);
}

// The two maps must be different objects, since the result is emptied before the inherited one is
// read.
void DialogBase::MergeStyleOverrides(const StyleOverrides &inherited, StyleOverrides &result) {
    result.clear();
    if (mpStyleGuideRefs)
        UpdateActorStyleOverrides(inherited, result);
    else
        result = inherited;
}

void DialogBase::UpdateRuleName() {
    // An empty rule keeps whatever name it had. Otherwise resource "a.dlg" and display name
    // "Start" give "a.dlg:Start".
    if (!mRule.IsEmpty())
        mRule.mName = mResourceName + ":" + GetDisplayName();
}

// An unknown id and a database that cannot be opened both give an empty string, but only the
// second is reported on the console. The caller's name serves that message alone.
String DialogBase::GetLangDBText(int32_t id, const String &caller) {
    Handle<LanguageDatabase> database = OpenGameLanguageDatabase();
    LanguageDatabase *loaded = database.GetObject();
    if (!loaded) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "Error in " << caller << ", cannot open game language database\n";
        return String();
    }
    const LanguageResource *record = loaded->FindRecord(id);
    return record ? record->mText : String();
}

// Changes the record in the loaded database; nothing here writes it to disk. The result is -1 when
// the database cannot be opened or the text is empty, although an empty text is still stored in an
// existing record. Otherwise it is the id passed in.
int32_t DialogBase::SetLangDBText(int32_t id, const String &text, const String &caller) {
    Handle<LanguageDatabase> database = OpenGameLanguageDatabase();
    LanguageDatabase *loaded = database.GetObject();
    if (!loaded) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "Error in " << caller << ", cannot open game language database\n";
        return -1;
    }
    // An id the database does not hold is left alone.
    if (LanguageResource *record = loaded->FindRecord(id))
        record->mText = text;
    return text.empty() ? -1 : id;
}

void DialogBase::MoveIntoRule(PropertySet &old, PropertySet &target, MetaStream &stream) {
    // Parents are checked as well as keys, because a set may have parents and no keys of its own.
    // With neither, the stream is not told of a modification.
    if (old.mParentList.empty() && old.mKeyMap.empty())
        return;
    mRule.mFlags.mFlags |= kDialogRuleFlag;
    mRule.SetLogicProps(GetGameLogicProps());
    target.ImportKeys(old, false, true);
    // Emptying the old set makes a later pass return early instead of importing the same keys
    // again.
    old.Clear();
    OnObjectModified(&stream);
}

// The two older property sets stay described so that files holding them can still be read.
// mpStyleGuideRefs is not described, as MetaOperation_Serialize handles it by hand; only its flag
// is a member.
MetaClassDescription *DialogBase::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogBase>([](MetaClassDescription &description) {
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &DialogBase::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<int> kind;
        static MetaHelpers::MemberStorage<int32_t> uid;
        static MetaHelpers::MemberStorage<PropertySet> conditions, actions;
        static MetaHelpers::MemberStorage<Handle<Chore>> chore;
        static MetaHelpers::MemberStorage<Rule> rule;
        static MetaHelpers::MemberStorage<d_bool> styleGuides;
        static MetaHelpers::MemberStorage<String> dependent;
        using B = DialogBase;
        MetaHelpers::AddEnumMember<DialogUtils::DialogElemT>(description, kind, "mDialogElemType",
                                                             MetaHelpers::MemberOffset<B>(&B::mDialogElemType));
        MetaHelpers::AddMember(description, uid, "mUID", MetaHelpers::MemberOffset<B>(&B::mUID));
        MetaHelpers::AddMember(description, conditions, "mVisConditions", MetaHelpers::MemberOffset<B>(&B::mVisConditions));
        MetaHelpers::AddMember(description, actions, "mPostActions", MetaHelpers::MemberOffset<B>(&B::mPostActions));
        MetaHelpers::AddMember(description, chore, "mhBackgroundChore",
                               MetaHelpers::MemberOffset<B>(&B::mhBackgroundChore));
        MetaHelpers::AddMember(description, rule, "mRule", MetaHelpers::MemberOffset<B>(&B::mRule));
        MetaHelpers::AddMember(description, styleGuides, "mbHasStyleGuides",
                               MetaHelpers::MemberOffset<B>(&B::mbHasStyleGuides));
        MetaHelpers::AddMember(description, dependent, "mDependentVisBranch",
                               MetaHelpers::MemberOffset<B>(&B::mDependentVisBranch));
    });
}

void DialogBase::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs) {
    auto *element = static_cast<DialogBase *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (!element || !stream)
        return;
    const bool reading = stream->mMode == MetaStream::eMode_Read;
    if (!reading)
        element->mbHasStyleGuides = element->mpStyleGuideRefs != nullptr;
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    if (element->mbHasStyleGuides) {
        if (reading) {
            // The element may already own an array, which would leak if the pointer were simply
            // overwritten.
            DeleteStyleGuideRefs(element->mpStyleGuideRefs);
            element->mpStyleGuideRefs = new DCArray<StyleGuideRef>();
        }
        PerformMetaOperation(element->mpStyleGuideRefs,
                             MetaClassDescription_Typed<DCArray<StyleGuideRef>>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, stream);
    }
    // Done after the members are read, so the rule ends up enabled whatever state the file held.
    element->mRule.SetActive(true);
    element->MoveIntoRule(element->mVisConditions, element->mRule.mConditionalProperties, *stream);
    element->MoveIntoRule(element->mPostActions, element->mRule.mActionProperties, *stream);
    // -1 is the initial value, so the element came in without an id of its own, and the stream is
    // told that the object was modified.
    if (reading && element->mUID == -1)
        OnObjectModified(stream);
}

// Takes over the set: the cache gets it, or it is deleted here when no record could be made. The
// caller must not delete it.
void DialogBase::AddDefaultProps(const char *name, PropertySet *set) {
    ObjCacheMgr *manager = ObjCacheMgr::Instance();
    Ptr<CachedObjInterface> record =
        manager ? manager->AddCachedObject(String(name), set,
                                           MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription())
                : nullptr;
    if (!record) {
        delete set;
        return;
    }
    // Slots fill from 0 upwards without gaps, so the count alone tells ReleaseDefaultDialogProps
    // which ones to clear.
    if (gHeldDefaultProps < 5)
        HeldDefaultProps(gHeldDefaultProps++).SetObject(record);
}

Handle<PropertySet> DialogBase::FindDefaultProps(const char *name) {
    Handle<PropertySet> set;
    if (ObjCacheMgr *manager = ObjCacheMgr::Instance())
        set.SetObject(manager->FindCachedObject(String(name)));
    return set;
}

void ReleaseDefaultDialogProps() {
    for (int32_t i = 0; i < gHeldDefaultProps; ++i)
        HeldDefaultProps(i).ClearHandle();
    gHeldDefaultProps = 0;
}

void CreateDefaultDialogProps() {
    // Resets the slot count, so that a repeated call starts at slot 0 again.
    ReleaseDefaultDialogProps();
    DialogDialog::CreateDefaultProps();
    DialogBranch::CreateDefaultProps();
    DialogItem::CreateDefaultProps();
    DialogExchange::CreateDefaultProps();
    DialogLine::CreateDefaultProps();
    DialogText::CreateDefaultProps();
}
