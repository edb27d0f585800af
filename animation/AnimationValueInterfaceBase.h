#pragma once
// The base of every animated value: the name of what it drives, its value flags, and the virtual
// operations through which animations, mixers, skeletons and chores use a value without knowing
// its class. Values are only ever created as a concrete class.
#include <cstdint>

#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/Handle.h"

class PlaybackController;
class Skeleton;

class AnimationValueInterfaceBase {
public:
    enum : int32_t {
        kDisabled = 0x1,
        kTimeCurve = 0x2,
        kContributionCurve = 0x4,
        kMoverValue = 0x10,
        kPropertyValue = 0x20,
        kMeshValue = 0x40,
        kNeverOptimized = 0x100,
        kHomogenized = 0x200,
    };
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;
    // A weight or contribution above this counts as whole: the value replaces what it blends into.
    static constexpr float kFullWeight = 0.999999f;

    AnimationValueInterfaceBase() = default;
    AnimationValueInterfaceBase(const AnimationValueInterfaceBase &) = default;
    AnimationValueInterfaceBase &operator=(const AnimationValueInterfaceBase &) = default;
    virtual ~AnimationValueInterfaceBase() = default;

    virtual MetaClassDescription *GetValueClassDescription() = 0;
    virtual MetaClassDescription *GetClassDescription() = 0;
    virtual void ComputeValue(float) {}
    virtual float GetContribution() { return 0.0f; }
    virtual void *GetValue() { return nullptr; }
    virtual void SetBlindValue(const void *, MetaClassDescription *, float) {}
    virtual float GetMinTime() { return 10000.0f; }
    virtual float GetMaxTime() { return 0.0f; }
    virtual void Bias(float) {}
    virtual void AddValue(PlaybackController *, Ptr<AnimationValueInterfaceBase>, float) {}
    virtual void ClearTime(float, float) {}
    virtual void MoveData(float, float, float) {}
    virtual void TrimDataStart(float, float, float) {}
    virtual void TrimDataEnd(float, float, float) {}
    virtual void ScaleDataStart(float, float, float) {}
    virtual void ScaleDataEnd(float, float, float) {}
    virtual bool SetRange(float, float) { return false; }
    virtual void OnLoad() {}
    virtual bool DoOptimize() { return false; }
    // The replacement to store or to use in this value's place; the value itself for none. The
    // holder destroys this value when the answer differs, and drops it when Compress answers null.
    virtual AnimationValueInterfaceBase *Compress() { return this; }
    virtual AnimationValueInterfaceBase *Decompress() { return this; }
    virtual void Homogenize(const Handle<Skeleton> &) {}
    virtual bool IsPoseValue() const { return false; }
    // The concrete class and the address its meta operations apply to.
    virtual MetaClassDescription *GetMetaClassDescription();
    virtual void *GetMetaClassObjPointer() { return this; }

    // Skeleton data: no mover, property, mesh or 0x80 bit.
    bool IsSkeletonData() const { return (mFlags & 0xF0) == 0; }

    static MetaClassDescription *InternalGetMetaClassDescription();

    String mName;
    int32_t mFlags = 0;
};
