#pragma once
// What the character-animation tests share: a named agent with a runtime property set of its own,
// a skeleton instance on demand, scripted random numbers and the engine clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>

#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "chore/PlaybackController.h"
#include "core/Random.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "script/FrameTime.h"
#include "tests/meta/StreamFixture.h"

// The next random numbers, as fractions of 2^31; an empty script gives 0.
inline std::deque<double> &ScriptedDraws() {
    static std::deque<double> draws;
    return draws;
}
inline int32_t NextScriptedDraw() {
    std::deque<double> &draws = ScriptedDraws();
    const double next = draws.empty() ? 0.0 : draws.front();
    if (!draws.empty())
        draws.pop_front();
    return static_cast<int32_t>(next * 2147483648.0);
}

class CharacterTest : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        RegisterIntrinsicObjectState();
        Random::SetSource(&NextScriptedDraw);
        ScriptedDraws().clear();
        gFrameTime = 1.0f / 60.0f;
        gTotalTime = 0.0f;
        mAgent = Agent::Create("hero", nullptr);
        mAgent->mhProps = Handle<PropertySet>(&mProps, "hero.prop", 0);
    }
    void TearDown() override {
        if (mAgent)
            Agent::Destroy(mAgent);
        if (mOther)
            Agent::Destroy(mOther);
        PlaybackController::KillAll();
        Random::SetSource(nullptr);
        gFrameTime = 0.0f;
        gTotalTime = 0.0f;
    }
    // A skeleton instance on the agent from the skeleton's entries (name, parent, local position).
    SkeletonInstance *Skeletonize(Skeleton &skeleton) {
        skeleton.ComputeRestTransforms();
        SkeletonInstance *instance = SkeletonInstance::Create(skeleton, mAgent->mpNode);
        instance->mpAgent = mAgent;
        instance->mhSkeleton = Handle<Skeleton>(&skeleton, "hero.skl", 0);
        return instance;
    }

    PropertySet mProps;
    Ptr<Agent> mAgent;
    Ptr<Agent> mOther;
};
