#pragma once
// What every element of a dialog resource has: its kind, a rule of conditions and actions, a
// branch its visibility may depend on, a unique id, a background chore and the name of the resource
// that owns it, through which it reaches the resource and its sibling elements. Elements refer to
// each other by id only; the resource owns them all.
#include <cstdint>

#include "animation/StyleGuideRef.h"
#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/String.h"
#include "dialog/DialogUtils.h"
#include "meta/d_bool.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "script/Rule.h"

class Chore;
class DialogResource;
class MetaStream;

class DialogBase {
public:
    // The direction of a move: towards the end (0) or towards the start (any other value).
    enum ShiftDir : int32_t {
        eShift_Down = 0,
        eShift_Up = 1,
    };

    // An element's per-actor style-guide references, by lower-case actor name.
    using StyleOverrides = Map<String, StyleGuideRef>;

    explicit DialogBase(const String &resourceName);
    DialogBase(const DialogBase &) = delete;
    DialogBase &operator=(const DialogBase &) = delete;
    virtual ~DialogBase();

    // The kind's default property set.
    virtual Handle<PropertySet> GetDefaultProps() = 0;
    // Takes the element's children out of its resource, before the element itself goes.
    virtual void RemoveChildren() {}
    // Appends the language-database ids the element itself uses.
    virtual void GetLangDBIDs(DArray<int32_t> &) {}
    virtual const String &GetDisplayName();
    // With update, the owning resource works out every element's style overrides again.
    virtual void RefreshStyleGuides(bool flag, bool update);
    // Works out the element's overrides from its own references and the inherited ones, and hands
    // them on to its children.
    virtual void UpdateStyleOverrides(const StyleOverrides &) {}
    virtual bool IsVisible() { return false; }
    virtual MetaClassDescription *GetMetaClassDescription() = 0;
    virtual void *GetMetaClassObjPointer() = 0;

    // Sets flag 4 of the rule, binds it to the game logic and enables it.
    void InitRule();
    // The shared part of a copy: resource name, kind, rule, background chore and dependent branch.
    void CopyBase(const DialogBase &other);
    // The handle of the owning resource's cache record, found without creating one.
    Handle<DialogResource> GetDialogResource() const;
    // True without a dependent branch; else whether that branch offers a visible item that is not
    // a fallback.
    bool IsDependentBranchVisible();
    // A non-empty rule is named "resource:display name".
    void UpdateRuleName();
    // Own references first (the first per actor wins, a second is reported), then inherited ones.
    void UpdateActorStyleOverrides(const StyleOverrides &inherited, StyleOverrides &result);
    // Own references merged with the inherited ones, or a copy of those without own references.
    void MergeStyleOverrides(const StyleOverrides &inherited, StyleOverrides &result);

    static String GetLangDBText(int32_t id, const String &caller);
    static int32_t SetLangDBText(int32_t id, const String &text, const String &caller);

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);

    int32_t mDialogElemType = 0;
    PropertySet mVisConditions;
    PropertySet mPostActions;
    Rule mRule;
    String mDependentVisBranch;
    DCArray<StyleGuideRef> *mpStyleGuideRefs = nullptr;
    d_bool mbHasStyleGuides;
    int32_t mUID = -1;
    String mResourceName;
    Handle<Chore> mhBackgroundChore;

protected:
    // Hands a new default set to the property-set cache under the name.
    static void AddDefaultProps(const char *name, PropertySet *set);
    // The cached default set of the name, without loading; empty when there is none.
    static Handle<PropertySet> FindDefaultProps(const char *name);

private:
    // Moves the keys and parents of an older file's set into one of the rule's sets.
    void MoveIntoRule(PropertySet &old, PropertySet &target, MetaStream &stream);
};

// Creates the default property sets of the element kinds, once at start-up; they stay until
// ReleaseDefaultDialogProps at shutdown.
void CreateDefaultDialogProps();
void ReleaseDefaultDialogProps();
