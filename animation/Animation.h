#pragma once
// A named, timed set of owned animated values ("anm" resource): skeleton position and rotation
// curves, mover curves, property curves and mesh texture curves. Also the base of the run-time
// animations (chore agent instances, procedural eyes and look-at, path movers). Copying transfers:
// the target takes the source's values over and the source keeps only its name and length.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Flags.h"
#include "core/HeldForScripts.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"
#include "resource/Handle.h"

class AnimationValueInterfaceBase;
class MetaStream;
class Skeleton;

class Animation {
public:
    // Bit of mFlags: the animation is never compressed.
    enum : int32_t { kNeverCompressed = 0x1 };

    Animation() = default;
    Animation(Animation &other);
    Animation &operator=(Animation &other);
    virtual ~Animation();

    // The animation owns the value from now on.
    void AddValue(Ptr<AnimationValueInterfaceBase> value);
    // The first value of exactly that name (case-sensitive); null when none.
    Ptr<AnimationValueInterfaceBase> FindValue(const String &name) const;
    // Destroys the value the pointer names and clears the pointer; nothing for a value not held.
    void RemoveValue(Ptr<AnimationValueInterfaceBase> &value);
    bool RenameValue(const String &oldName, const String &newName);
    // Destroys every value; the length becomes 0.
    void Clear();

    void ClearTime(float start, float end);
    void MoveData(float start, float end, float offset);
    void TrimDataStart(float start, float end, float amount);
    void TrimDataEnd(float start, float end, float amount);
    void ScaleDataStart(float start, float end, float amount);
    void ScaleDataEnd(float start, float end, float amount);
    void Homogenize(const Handle<Skeleton> &skeleton);
    void SetInterpolateToNextKey(d_bool interpolate);

    // Replaces position and rotation curves by their compressed forms (dropping empty ones).
    void Compress();
    // Turns compressed forms back into curves.
    void Decompress();
    // After building key by key: the earliest key moves to time 0, the length follows the keys,
    // identity "absoluteNode" values go and "relativeNode" positions become velocities.
    void Finalize();

    virtual MetaClassDescription *GetMetaClassDescription();
    virtual void *GetMetaClassObjPointer() { return this; }

    static void MetaOperation_GetLength(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ObjectState(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_SetObjectName(void *pObj, const MetaClassDescription *pClass,
                                            const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_PrepareToArchive(void *pObj, const MetaClassDescription *pClass,
                                               const MetaMemberDescription *pMember, void *pArgs);
    // Hands every value to the chore agent instance under the resource's controller, but pose
    // values under a no-pose controller and mover values of a resource that filters them.
    static void MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *pClass,
                                                  const MetaMemberDescription *pMember, void *pArgs);
    // The members, then the values grouped by class in ascending byte order of the class names.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    // A cache record of no cache for an animation (for chore resources' embedded animations).
    static void MetaOperation_AllocCachedObjectInfo(void *pObj, const MetaClassDescription *pClass,
                                                    const MetaMemberDescription *pMember, void *pArgs);
    // Installs MetaOperation_AllocCachedObjectInfo; the engine's start-up calls it in its place
    // among the intrinsic operations.
    static void RegisterAllocCachedObjectInfo();
    static MetaClassDescription *InternalGetMetaClassDescription();

    Flags mFlags;
    String mName;
    float mLength = 0.0f;
    DCArray<Ptr<AnimationValueInterfaceBase>> mValues;
    // What the scripts' memory limit counts for the curves and keys scripts added, given back at
    // a clear and with the animation.
    HeldForScripts::Holding mHeldForScripts;

private:
    void DestroyValues();
    void TakeValues(Animation &other);
    // Reads the value groups; false, with the stream failed, for a group that cannot be read.
    bool ReadValues(MetaStream &stream);
    void WriteValues(MetaStream &stream);
};
