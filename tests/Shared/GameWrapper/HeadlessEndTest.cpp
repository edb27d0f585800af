// The game program without a display, its stderr on a pipe as a check run by a tool has it: it ends by
// itself once nothing more can happen, with status 1 after an error and the lines that say why.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/Shared/GameWrapper/PlayerOfThisBuild.h"
#include "tests/Shared/GameWrapper/PlayerTestLimits.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StartedProgram.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> PlayerCommand(const fs::path &data) {
    std::vector<std::string> words = StartedProgram::ProgramOfThisBuild(PlayerOfThisBuild());
    words.push_back(data.string());
    return words;
}

// The sample's room as the game's first scene: its scene, property sets, meshes, textures and
// animations. Its scripts and their archive stay behind, so that the test's boot script is the one run.
void CopySampleRoom(const fs::path &data) {
    const fs::path sample = fs::path(SOURCE_FOLDER) / "sample";
    for (const auto &entry : fs::directory_iterator(sample)) {
        const fs::path extension = entry.path().extension();
        if (entry.is_regular_file() && extension != ".lua" && extension != ".qvarch" && extension != ".md" &&
            extension != ".mov")
            fs::copy_file(entry.path(), data / entry.path().filename());
    }
    fs::copy(sample / "Properties", data / "Properties", fs::copy_options::recursive);
}

} // namespace

TEST(HeadlessEnd, AHeadlessRunEndsOnceNothingMoreCanHappenWithStatusOneAfterAnError) {
    const struct {
        const char *name;
        const char *boot;
        int status;
        std::vector<std::string> lines;    // on stderr, in this order
        const char *absent = nullptr;      // nowhere on stderr
        const char *environment = nullptr; // a variable the run gets
    } cases[] = {
        {"runtime error in the scene's entry",
         "function room() local t = nil; print(t.x) end\nSceneOpen('room.scene')\n",
         1,
         {"ERROR [ScriptError] Thread started from", "retired abnormally.",
          "ERROR [ScriptError] _boot.lua:1: attempt to index local 't' (a nil value)"}},
        {"undefined function called in the scene's entry",
         "function room() NoSuchFunction() end\nSceneOpen('room.scene')\n",
         1,
         {"retired abnormally.", "_boot.lua:1: attempt to call global 'NoSuchFunction' (a nil value)"}},
        {"boot script that does not load", "x = = 1\n", 1, {"ERROR [ScriptError] _boot.lua:1:"}},
        // Nothing is left that could start a script: the room's idle animations loop for ever.
        {"a scene opened, nothing started", "function room() print('open') end\nSceneOpen('room.scene')\n", 0, {}},
        {"a scene opened, a warning", "function room() AgentGetWorldPos('Nobody') end\nSceneOpen('room.scene')\n", 0,
         {"WARNING ["}},
        // os.exit gives the run its status, and the script's next line never runs.
        {"os.exit with a status, in a scene's entry", "function room() os.exit(3) end\nSceneOpen('room.scene')\n", 3, {}},
        {"os.exit(true), then an error", "os.exit(true) error('after the exit')\n", 0, {}},
        // A code that is not 0 never ends the run with status 0; one that is no number is an error.
        {"os.exit(-1)", "os.exit(-1)\n", 255, {}},
        {"os.exit(256)", "os.exit(256)\n", 1, {}},
        {"os.exit(2^32)", "os.exit(2^32)\n", 1, {}},
        {"os.exit with a text", "os.exit('abc')\n", 1,
         {"ERROR [ScriptError] _boot.lua:1: bad argument #1 to 'exit' (number expected, got string)"}},
        {"os.exit with a table", "os.exit({})\n", 1,
         {"ERROR [ScriptError] _boot.lua:1: bad argument #1 to 'exit' (number expected, got table)"}},
        // A script that fills its memory is refused at the limit; the game goes on to the next
        // frame, a save while the memory is full, and its shutdown.
        {"a script past its memory limit",
         "hog = {}\nfunction fill() while true do hog[#hog + 1] = string.rep('x', 2^20) .. #hog end end\n"
         "function room() ThreadStart(fill) Yield() SaveGame('full') hog = nil GarbageCollect() EngineQuit() end\n"
         "SceneOpen('room.scene')\n",
         1,
         {"WARNING [Script] _boot.lua:2: not enough memory: the scripts hold at most 32 MB (QUORVANE_SCRIPT_MEMORY_MB)",
          "retired abnormally.", "not enough memory"},
         "Unprotected",
         "QUORVANE_SCRIPT_MEMORY_MB=32"},
        // A boot that leaves nothing to run is named; one whose first scene does not load has failed.
        {"an empty boot", "", 0,
         {"WARNING [GameEngine] The boot script opened no scene, left no script thread and queued nothing to load: "
          "nothing more can happen, and the headless run ends."}},
        {"a boot that quits", "print('done') EngineQuit()\n", 0, {}, "WARNING"},
        {"a first scene that does not load", "SceneOpen('nope.scene')\n", 1,
         {"ERROR [Console] Scene \"nope.scene\" could not be loaded; it is not opened.",
          "the headless run ends with status 1."}},
        // A later script that does not load: the run says what it does, and plays on to its end.
        {"a later script that does not load",
         "function room() LoadScript('broken.lua') print('after') end\nSceneOpen('room.scene')\n", 1,
         {"ERROR [ScriptOutput] DoLoad:\"broken.lua\" failed to load.",
          "WARNING [GameAppDelegate] A script failed to load (see the lines before); the headless run goes on"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path data = scratch.Path() / "game", home = scratch.Path() / "home";
        fs::create_directories(data);
        CopySampleRoom(data);
        ScratchFolder::Write("game/_boot.lua", c.boot);
        ScratchFolder::Write("game/broken.lua", "x = = 1\n");
        StartedProgram::Options options;
        // No display, and the user's folders (the preferences) inside the scratch folder.
        options.environment = {"DISPLAY", "WAYLAND_DISPLAY", "HOME=" + home.string(),
                               "XDG_CONFIG_HOME=" + (home / "config").string(),
                               "XDG_DATA_HOME=" + (home / "data").string(),
                               "XDG_CACHE_HOME=" + (home / "cache").string()};
        if (c.environment)
            options.environment.push_back(c.environment);
        if (!std::getenv("LSAN_OPTIONS"))
            options.environment.push_back(std::string("LSAN_OPTIONS=suppressions=") + SOURCE_FOLDER +
                                          "/tools/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0");
        options.output = StartedProgram::Stream::kDiscard;
        options.errors = StartedProgram::Stream::kCapture;
        StartedProgram player(PlayerCommand(data), options);
        ASSERT_TRUE(player.Started()) << player.Error();
        const StartedProgram::End end = player.Wait(kHang);
        const std::string &errors = player.Output();
        EXPECT_TRUE(end.inTime) << "still running\n" << errors;
        EXPECT_EQ(end.status, c.status) << errors;
        size_t at = 0;
        for (const std::string &line : c.lines) {
            at = errors.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << errors;
        }
        if (c.absent) {
            EXPECT_EQ(errors.find(c.absent), std::string::npos) << errors;
        }
        if (c.status == 0) {
            EXPECT_EQ(errors.find("ERROR"), std::string::npos) << errors;
        }
    }
}

// The sample game's scripted session under a file-size limit smaller than its save (`ulimit -f 1`):
// the save fails as on a full disk, its temporary is removed, the load that follows finds no save,
// and the run ends by itself with status 1. It used to wait for ever on the music's script thread.
TEST(HeadlessEnd, TheSampleSessionWhoseSaveMeetsAFileSizeLimitEndsWithStatusOne) {
    ScratchFolder scratch;
    const fs::path data = scratch.Path() / "game", home = scratch.Path() / "home";
    fs::copy(fs::path(SOURCE_FOLDER) / "sample", data, fs::copy_options::recursive);
    for (const char *stale : {"prefs.prop", "sample.save"})
        fs::remove(data / stale);
    // The limit is set in the child, by a shell that then becomes the game program.
    std::vector<std::string> words = {"/bin/sh", "-c", "ulimit -f 1 && exec \"$@\"", "sh"};
    for (std::string &word : PlayerCommand(data))
        words.push_back(std::move(word));
    StartedProgram::Options options;
    options.environment = {"DISPLAY", "WAYLAND_DISPLAY", "QUORVANE_SAMPLE_SESSION", "HOME=" + home.string(),
                           "XDG_CONFIG_HOME=" + (home / "config").string(),
                           "XDG_DATA_HOME=" + (home / "data").string(),
                           "XDG_CACHE_HOME=" + (home / "cache").string()};
    if (!std::getenv("LSAN_OPTIONS"))
        options.environment.push_back(std::string("LSAN_OPTIONS=suppressions=") + SOURCE_FOLDER +
                                      "/tools/lsan.supp:print_suppressions=0");
    options.output = StartedProgram::Stream::kDiscard;
    options.errors = StartedProgram::Stream::kCapture;
    StartedProgram player(words, options);
    ASSERT_TRUE(player.Started()) << player.Error();
    const StartedProgram::End end = player.Wait(2 * kHang);
    const std::string &errors = player.Output();
    EXPECT_TRUE(end.inTime) << "still running\n" << errors;
    EXPECT_EQ(end.status, 1) << errors;
    size_t at = 0;
    for (const char *line : {"WARNING [FileSystem] \"sample.save\" cannot be written into",
                             "(File too large), asked for by SaveGame (game.lua:", "what was saved before is kept.",
                             "ERROR [Console] ProcessPendingLoad: \"sample.save\" cannot be opened; the game goes on",
                             "the headless run ends with status 1."}) {
        at = errors.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << errors;
    }
    EXPECT_FALSE(fs::exists(data / "sample.save"));
    for (const auto &entry : fs::directory_iterator(data))
        EXPECT_EQ(entry.path().filename().string().find("MetaStreamTemp"), std::string::npos)
            << "a temporary left: " << entry.path();
}
