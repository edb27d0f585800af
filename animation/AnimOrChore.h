#pragma once
// Either an animation or a chore, by handle: the gestures of acting palettes, the idle and walk
// animations of agents, the navigation camera's animation. At most one of the two is set.
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/Handle.h"

class Animation;
class CachedObjInterface;
class Chore;

class AnimOrChore {
public:
    AnimOrChore() = default;
    AnimOrChore(const AnimOrChore &) = default;
    AnimOrChore &operator=(const AnimOrChore &) = default;
    ~AnimOrChore();

    // Each setter clears both handles first.
    void SetAnimation(CachedObjInterface *record);
    void SetChore(CachedObjInterface *record);
    // The chore handle for a name of the chore extension, the animation handle for one of the
    // animation extension (compared case-sensitively); nothing for any other name.
    void SetFromName(const String &name);
    void Clear();

    // The length of the animation when it loads, else of the chore when it loads, else 0.
    float GetLength() const;
    // The resource name of the animation when it loads, else of the chore, else empty.
    String GetName() const;
    bool IsEmpty() const { return mhAnim.IsEmpty() && mhChore.IsEmpty(); }

    // The record a script sees: the chore's when it is set and loads, else the animation's under
    // the same test; null for neither.
    CachedObjInterface *GetScriptRecord() const;
    // Sets the animation or the chore by the class of the record's resource; false, changing
    // nothing, for a record of another class.
    bool SetFromRecord(CachedObjInterface *record);

    static void MetaOperation_ConvertFrom(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_FromString(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ToString(void *pObj, const MetaClassDescription *pClass,
                                       const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    Handle<Animation> mhAnim;
    Handle<Chore> mhChore;
};
