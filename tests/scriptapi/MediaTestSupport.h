#pragma once
// What the media function tests share: the scene fixture (data folder, caches, Lua, agents) with
// playback controllers, animation and chores started, resources put straight into the caches,
// frames advanced as the engine advances them, and the console lines of a channel.
#include <lua.hpp>

#include <map>
#include <string>
#include <vector>

#include "animation/Animation.h"
#include "animation/AnimationMetaOperations.h"
#include "animation/AnimationSubsystem.h"
#include "chore/ChoreSubsystem.h"
#include "chore/PlaybackController.h"
#include "meta/InterpolateIntrinsic.h"
#include "script/ScriptManager.h"
#include "tests/scene/SceneTestSupport.h"

class MediaTest : public SceneTest {
protected:
    MediaTest() {
        RegisterCreateKeyFramedValueMetaOps();
        RegisterCreateAnimMixerMetaOps();
        Animation::RegisterAllocCachedObjectInfo();
        RegisterInterpolateMetaOps();
        PlaybackController::Init();
        // A load another test left queued would rebuild the state at the first frame.
        ScriptManager::SetPendingScript(String());
        AnimationSubsystem::Initialize();
        ChoreSubsystem::Initialize();
    }
    ~MediaTest() override {
        // Lua's tables (globals included) let go of their controllers before the controllers go.
        ScriptManager::Shutdown();
        PlaybackController::KillAll();
        ChoreSubsystem::Shutdown();
        AnimationSubsystem::Shutdown();
        PlaybackController::Shutdown();
    }

    // The object under the name in its class's cache, which owns it from now on.
    template <class T> T *Cache(const char *name, T *object) {
        mManager.AddCachedObject(name, object, Describe<T>());
        return object;
    }

    // One engine frame of the parts these functions use: controllers, then script threads.
    static void Frame(float seconds) {
        PlaybackController::UpdateAll(seconds);
        ScriptManager::Update(seconds);
    }

    // Calls a global function as the engine does, with no Lua function above it.
    static void CallFromEngine(const char *name, int arguments) {
        lua_State *L = ScriptManager::GetLuaState();
        lua_getglobal(L, name);
        for (int i = 0; i < arguments; ++i)
            lua_pushnil(L);
        lua_call(L, arguments, 0);
    }

    // The finished lines of a channel since the last call.
    std::vector<std::string> Take(const char *channel) {
        const std::vector<std::string> lines = Lines(channel);
        size_t &seen = mSeen[channel ? channel : ""];
        std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(seen), lines.end());
        seen = lines.size();
        return fresh;
    }
    static bool Contains(const std::vector<std::string> &lines, const std::string &text) {
        for (const std::string &line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::map<std::string, size_t> mSeen;
};
