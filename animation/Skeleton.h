#pragma once
// The joints of a character ("skl" resource): per joint its name, its parent, its rest placement
// relative to the parent and what playback needs of it. An entry's index is its identity wherever
// joints are referred to. A skeleton holds no run-time state; every agent using it shares it.
#include <cstdint>

#include "core/DCArray.h"
#include "core/HeldForScripts.h"
#include "core/Map.h"
#include "core/Quaternion.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Transform.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"

class Skeleton {
public:
    class Entry {
    public:
        String mJointName;
        // Read only to derive mParentIndex.
        String mParentName;
        // -1 for a top joint.
        int32_t mParentIndex = -1;
        // |mLocalPos|, computed by ComputeRestTransforms; not stored.
        float mBoneLength = 1.0f;
        Vector3 mLocalPos;
        Quaternion mLocalQuat;
        // The rest placement in the skeleton's space.
        Transform mRestXform;
        Vector3 mGlobalTranslationScale = Vector3(1.0f, 1.0f, 1.0f);
        Vector3 mLocalTranslationScale = Vector3(1.0f, 1.0f, 1.0f);
        // Applied per axis to animated positions that are not homogenized.
        Vector3 mAnimTranslationScale = Vector3(1.0f, 1.0f, 1.0f);
        Map<String, float> mResourceGroupMembership;

        static MetaClassDescription *InternalGetMetaClassDescription();
    };

    Skeleton() = default;

    // The first entry of exactly that joint name; -1 when none.
    int32_t FindEntry(const String &name) const;
    // Appends an entry whose parent is the first earlier entry of the parent name (-1 when none).
    void AddEntry(const String &jointName, const String &parentName, const Vector3 &localPos,
                  const Quaternion &localQuat);
    // Every entry's rest placement (its parents' applied) and segment length.
    void ComputeRestTransforms();
    void GetResourceGroupNames(Set<String> &names) const;
    // Parent links outside the entries or on a cycle become -1, each with a console line; answers
    // how many were refused.
    int32_t RefuseBadParents();

    // The stored form is the members'; a read also refuses bad parent links.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    DCArray<Entry> mEntries;
    // What the scripts' memory limit counts for the entries scripts added, given back at a clear
    // and with the skeleton.
    HeldForScripts::Holding mHeldForScripts;
};
