// What native functions make the engine hold for scripts (agents, key callbacks, input events,
// chore agents and resources, animation curves, skeleton entries, light groups, texts, container
// elements, playback controllers, camera stack entries, the runtime sets new agents leave in the
// object cache) counts against the scripts' memory limit: a script that makes them in a loop gets
// Lua's "not enough memory" at its line and the engine goes on; the bytes come back when the
// objects go, however they go.
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "animation/Skeleton.h"
#include "chore/Chore.h"
#include "core/DCArray.h"
#include "core/HeldForScripts.h"
#include "core/Set.h"
#include "dialog/AudioData.h"
#include "dialog/VoiceData.h"
#include "meta/MetaClassDescription_Typed.h"
#include "scene/Camera.h"
#include "script/InputMapper.h"
#include "script/LuaCallFrame.h"
#include "script/ScriptMemory.h"
#include "script/ScriptObject.h"
#include "tests/scriptapi/MediaTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using Texts = std::vector<std::string>;

class ScriptHeldMemoryTest : public MediaTest {
protected:
    ScriptHeldMemoryTest() {
        WriteSet("guy.prop", {});
        WriteScene("room.scene",
                   {{"Guy", "guy.prop", Vector3(0.0f, 0.0f, 0.0f)}, {"Cam", "guy.prop", Vector3(1.0f, 0.0f, 0.0f)}});
        Scene::QueueOpen("room.scene", "");
        Scene::UpdateAll();
        auto *chore = Cache("talk.chore", new Chore());
        chore->mName = "talk.chore";
        chore->AddAgent("A", {});
        auto *walk = Cache("walk.anm", new Animation());
        walk->mName = "walk.anm";
        Cache("bones.skl", new Skeleton());
        InputMapper mapper;
        mWrote = WriteFile("menu.imap", mapper);
    }
    ~ScriptHeldMemoryTest() override { ScriptMemory::SetLimit(size_t{ScriptMemory::kDefaultLimitMB} << 20); }

    void WriteScript(const char *name, const std::string &text) {
        std::ofstream(mFolder.Path() / name, std::ios::binary) << text;
    }
    // Lets a script reach the container as the global of that name.
    template <class T> void Expose(const char *name, T &container) {
        lua_State *L = ScriptManager::GetLuaState();
        ScriptManager::PushValue(L, &container, MetaClassDescription_Typed<T>::GetMetaClassDescription());
        lua_setglobal(L, name);
    }
    // The engine's own end of the runtime sets no agent holds any more, as at a change of scene:
    // their script records go, and then the cache lets them go.
    void RemoveLooseRuntimeSets() {
        Set<String> names;
        mManager.GetCachedObjectNames(names);
        for (const String &name : names) {
            if (!std::string_view(name).ends_with(" - Runtime Properties.prop"))
                continue;
            Ptr<CachedObjInterface> record = mManager.FindCachedObject(name);
            if (ScriptObject *object = record ? ScriptManager::FindScriptObject(record) : nullptr)
                if (record->mHandleLockCount == 1)
                    ScriptManager::DeleteScriptObject(object);
            record = nullptr;
            mManager.RemoveUnlockedObject(name);
        }
    }
    static bool Warned(const Texts &lines, const char *warning) {
        return std::any_of(lines.begin(), lines.end(),
                           [warning](const std::string &line) { return line.rfind(warning, 0) == 0; });
    }

    bool mWrote = false;
};

} // namespace

TEST_F(ScriptHeldMemoryTest, MakingObjectsInALoopEndsAtTheLimitAndWhatGoesGivesItsBytesBack) {
    ASSERT_TRUE(mWrote);
    ASSERT_TRUE(Agent::FindAgent("Guy"));
    // Each row makes an object holding a megabyte's name per turn, then lets every one go: by the
    // script's own calls, then by the owner's code.
    DCArray<String> texts;
    Set<String> names;
    const std::function<void()> nothing;
    const std::function<void()> looseSets = [this] { RemoveLooseRuntimeSets(); };
    const struct {
        const char *make;
        const char *undo;
        std::function<void()> owner;
    } cases[] = {
        // The agents go, and the runtime sets they leave in the object cache go when it lets them.
        {"AgentCreate(Long .. i, 'guy')", "for i = 1, Stored do AgentDestroy(Long .. i) end", looseSets},
        {"PropertyAddKeyCallback('guy', 'k', Long .. i)",
         "for i = 1, Stored do PropertyRemoveKeyCallback('guy', 'k', Long .. i) end", nothing},
        {"PropertyAddMultiKeyCallback('guy', 'guy', Long .. i)",
         "for i = 1, Stored do PropertyRemoveMultiKeyCallback('guy', 'guy', Long .. i) end", nothing},
        {"InputMapperAddEvent('menu', 65, 1, Long .. i)", "for i = 1, Stored do InputMapperDeleteEvent('menu', 0) end",
         nothing},
        {"InputMapperAddEvent('menu', 65) InputMapperSetCallback('menu', i - 1, Long .. i)",
         "for i = 1, Stored + 1 do InputMapperDeleteEvent('menu', 0) end", nothing},
        {"ChoreAddAgent('talk', Long .. i)", "for i = 1, Stored do ChoreRemoveAgent('talk', Long .. i) end", nothing},
        {"ChoreAddResource('talk', 'A', Long .. i)", "for i = Stored, 1, -1 do ChoreRemoveResource('talk', 'A', i - 1) end",
         nothing},
        {"AnimationAddPositionKey('walk.anm', Long .. i, 0, 1, 2, 3)", "AnimationClear('walk.anm')", nothing},
        {"AnimationAddPropertyKey('walk.anm', Long .. i, 'float', 0, '1')", "AnimationClear('walk.anm')", nothing},
        {"SkeletonAddEntry('bones.skl', Long .. i)", "SkeletonClear('bones.skl')", nothing},
        {"LightAddGroup('Guy', Long .. i)", "for i = 1, Stored do LightRemoveGroup('Guy', Long .. i) end", nothing},
        {"ContainerInsertElement(Texts, Long .. i)", "for i = 1, Stored do ContainerRemoveElement(Texts, 0) end",
         nothing},
        // Elements the owner's code removes, one by one, give their bytes back as they go.
        {"ContainerInsertElement(Texts, Long .. i)", "", [&texts] {
             while (texts.mSize > 0)
                 texts.RemoveElement(texts.mSize > 1 ? 1 : 0);
         }},
        {"ContainerInsertElement(Names, Long .. i)", "", [&names] {
             while (!names.empty())
                 names.erase(names.begin());
         }},
    };
    Expose("Texts", texts);
    Expose("Names", names);
    const size_t heldBefore = HeldForScripts::Bytes();
    const size_t limit = ScriptMemory::InUse() + heldBefore + (size_t{16} << 20);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.make);
        ScriptMemory::SetLimit(limit);
        LuaCallFrame::EndRun();
        WriteScript("make.lua", std::string("Long = ('n'):rep(2^20)\nfor i = 1, 40 do\n  ") + c.make +
                                    "\n  Stored = i\nend\n");
        LogCapture log;
        EXPECT_EQ(Run("return select(2, pcall(dofile, 'make.lua'))"), Texts{"not enough memory"});
        const Texts stored = Run("return Stored");
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_GE(std::stoi(stored[0]), 2);
        EXPECT_LT(std::stoi(stored[0]), 16);
        EXPECT_LE(ScriptMemory::InUse() + HeldForScripts::Bytes(), limit);
        ASSERT_FALSE(log.Lines().empty());
        EXPECT_EQ(log.Lines()[0].rfind("WARNING [Script] make.lua:3: not enough memory", 0), 0u) << log.Lines()[0];
        // The engine goes on, and what goes gives its bytes back.
        ScriptMemory::SetLimit(size_t{ScriptMemory::kDefaultLimitMB} << 20);
        EXPECT_EQ(Run("return 1 + 1"), Texts{"2"});
        Run(c.undo);
        Scene::UpdateAll();
        Run("Long = nil Stored = nil collectgarbage()");
        if (c.owner) {
            // What the owner keeps still counts: a megabyte's name or more a turn.
            EXPECT_GE(HeldForScripts::Bytes(), heldBefore + (std::stoul(stored[0]) << 20));
            c.owner();
        }
        EXPECT_EQ(HeldForScripts::Bytes(), heldBefore);
    }
    EXPECT_EQ(texts.mSize, 0);
    Run("Texts = nil Names = nil collectgarbage()");
}

TEST_F(ScriptHeldMemoryTest, TheRuntimeSetsOfAgentsMadeAndDestroyedReachTheLimitAndCountUntilTheyGo) {
    const size_t heldBefore = HeldForScripts::Bytes();
    Run("Long = ('n'):rep(2^20)");
    ScriptMemory::SetLimit(ScriptMemory::InUse() + heldBefore + (size_t{12} << 20));
    LuaCallFrame::EndRun();
    WriteScript("make.lua", "AgentDestroy(AgentCreate(Long .. Turn, 'guy'))\n");
    // Each turn's agent goes at its frame; its set, under a megabyte's name, stays.
    LogCapture log;
    int turns = 0;
    for (bool refused = false; !refused && turns < 40; ++turns) {
        const std::string turn = "Turn = " + std::to_string(turns) + " return select(2, pcall(dofile, 'make.lua'))";
        refused = Run(turn.c_str()) == Texts{"not enough memory"};
        Scene::UpdateAll();
    }
    EXPECT_GE(turns, 3);
    EXPECT_LT(turns, 12);
    EXPECT_FALSE(Agent::FindAgent((std::string(size_t{1} << 20, 'n') + "0").c_str()));
    EXPECT_GE(HeldForScripts::Bytes(), heldBefore + (size_t(turns - 1) << 20));
    EXPECT_TRUE(Warned(log.Lines(), "WARNING [Script] make.lua:1: not enough memory"));
    // An agent made again under a name whose set is there makes no second one, nor does a scene's
    // own agent made anew.
    ScriptMemory::SetLimit(size_t{ScriptMemory::kDefaultLimitMB} << 20);
    const size_t held = HeldForScripts::Bytes();
    Run("AgentDestroy(AgentCreate(Long .. 0, 'guy')) AgentDestroy('Cam')");
    Scene::UpdateAll();
    Run("AgentDestroy(AgentCreate('Cam', 'guy'))");
    Scene::UpdateAll();
    EXPECT_EQ(HeldForScripts::Bytes(), held);
    RemoveLooseRuntimeSets();
    Run("Long = nil collectgarbage()");
    EXPECT_EQ(HeldForScripts::Bytes(), heldBefore);
}

TEST_F(ScriptHeldMemoryTest, PlayingAndPushingCamerasInALoopEndsAtTheLimitAndWhatGoesGivesItsBytesBack) {
    auto *wave = Cache("wave.chore", new Chore());
    wave->mName = "wave.chore";
    wave->AddAgent("Guy", {});
    Cache("theme.aud", new AudioData())->mLength = 10.0f;
    Cache("hello.vox", new VoiceData())->mLength = 2.0f;
    for (const char *name : {"Guy", "Cam"})
        Agent::FindAgent(name)->GetNode()->AddObjData(new Camera, String());
    // Each row makes a small object per call, which never ends by itself within the loop.
    const char *const makes[] = {
        "Kept[i] = ChorePlay('wave')",
        "Kept[i] = PlayAnimationLooping('Guy', 'walk.anm')",
        "Kept[i] = AudioPlay('theme.aud')",
        "Kept[i] = VoicePlay('hello.vox')",
        "CameraPush(i % 2 == 0 and 'Guy' or 'Cam')",
    };
    const size_t heldBefore = HeldForScripts::Bytes();
    constexpr size_t kMargin = size_t{2} << 20;
    for (const char *make : makes) {
        SCOPED_TRACE(make);
        ScriptMemory::SetLimit(ScriptMemory::InUse() + heldBefore + kMargin);
        LuaCallFrame::EndRun();
        WriteScript("hold.lua", std::string("Kept = {}\nfor i = 1, 1000000 do\n  ") + make + "\n  Stored = i\nend\n");
        LogCapture log;
        EXPECT_EQ(Run("return select(2, pcall(dofile, 'hold.lua'))"), Texts{"not enough memory"});
        // The objects' charge, not Lua's own bytes, met the limit.
        EXPECT_GE(HeldForScripts::Bytes(), heldBefore + kMargin / 4);
        EXPECT_TRUE(Warned(log.Lines(), "WARNING [Script] hold.lua:3: not enough memory"));
        ScriptMemory::SetLimit(size_t{ScriptMemory::kDefaultLimitMB} << 20);
        EXPECT_EQ(Run("return 1 + 1"), Texts{"2"});
        Run("Kept = nil Stored = nil CameraPop('Guy') CameraPop('Cam') collectgarbage()");
        PlaybackController::KillAll();
        EXPECT_EQ(HeldForScripts::Bytes(), heldBefore);
    }
}

TEST_F(ScriptHeldMemoryTest, ATextCountsWhileTheAgentHoldsItAndPastTheLimitIsRefused) {
    const size_t heldBefore = HeldForScripts::Bytes();
    Run("TextSet('Guy', ('t'):rep(2^20))");
    EXPECT_GE(HeldForScripts::Bytes(), heldBefore + (size_t{2} << 20));
    Run("TextSet('Guy', 'short')");
    EXPECT_LT(HeldForScripts::Bytes(), heldBefore + 4096);
    // Past the limit the text is refused and the one before stays.
    ScriptMemory::SetLimit(ScriptMemory::InUse() + HeldForScripts::Bytes() + (size_t{3} << 20));
    LuaCallFrame::EndRun();
    EXPECT_EQ(Run("Long = ('t'):rep(2^20) return select(2, pcall(TextSet, 'Guy', Long .. Long))"),
              Texts{"not enough memory"});
    ScriptMemory::SetLimit(size_t{ScriptMemory::kDefaultLimitMB} << 20);
    EXPECT_EQ(Run("Long = nil return TextGet('Guy')"), Texts{"short"});
    EXPECT_LT(HeldForScripts::Bytes(), heldBefore + 4096);
}
