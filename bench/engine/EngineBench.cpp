// The running game, through the engine's own frame (GameEngine_Loop) on a copy of the sample game in a
// temporary folder, with a fixed 33 ms game clock (times are processor time of this thread, but for
// drawing, which GL carries out on threads of its own: wall-clock time):
// - WorldUpdate: the sample room with 10, 100 and 1,000 walkers added (each walking paths over the
//   walk boxes, its mover and walk animator updated, the room's agents and scene updated), headless:
//   microseconds per frame, against the same room without the walkers.
// - RoomFrame: the room with its mesh (room.d3dmesh through RenderObject_Mesh and RenderDevice) drawn
//   for 300 frames in the game's window, whose client area the engine makes 800 x 600 whatever the
//   preferences say: milliseconds per frame, against a plain clear and present of the same window
//   and against a plain SDL window's clear and swap on the same display (the floor of a present);
//   the frames per second, and the share of the frame spent drawing (the frame with drawing against
//   the same frame with drawing switched off).
// - RoomFigures: the same room with 0, 10, 50 and 200 figures (the hero's skinned mesh on his
//   skeleton, standing) in front of the camera: milliseconds per frame against the room alone, with
//   the wall-clock and main-thread processor time each figure adds and the draw calls per frame.
// - WalkBoxLoad: reading walk boxes stored as 1,000 quads (which the load turns into 2,000
//   triangles), against reading the same boxes stored as those 2,000 triangles.
// - RoomLoad: opening the room from an archive of the sample game made by the project's packer,
//   against reading every byte of that archive with plain file calls.
// - RoomLoadLoose: opening the room from the sample game's loose files (each opened confined beneath
//   its data folder), against reading every byte of those files with plain file calls.
// - RoomLoadLooseOtherCase: the same with the room's files named in capitals on disk, so that each
//   name is matched without regard to case, against the same plain reads.
// - PeakMemory: the peak resident memory of a process that runs the game for 300 frames, headless and
//   in a window, against a process that only starts (headless) or only opens a window with a device
//   and presents 300 empty frames (windowed).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>
#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "bench/Report.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "engine/GameWindow.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/Display.h"
#include "animation/Skeleton.h"
#include "render/D3DMesh.h"
#include "render/RenderDevice.h"
#include "resource/PropertySet.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"
#include "scene/WalkBoxes.h"
#include "script/FrameTime.h"
#include "script/ScriptManager.h"
#include "tests/support/StartedProgram.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using CpuClock = bench::ThreadClock;

template <class C> double Since(typename C::time_point &from) {
    const typename C::time_point now = C::now();
    const double seconds = std::chrono::duration<double>(now - from).count();
    from = now;
    return seconds;
}
double Since(Clock::time_point &from) { return Since<Clock>(from); }
double Since(CpuClock::time_point &from) { return Since<CpuClock>(from); }

// Hides the display for a scope: the engine then runs headless.
class Headless {
public:
    Headless() {
        if (const char *display = std::getenv("DISPLAY"))
            mDisplay = display;
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    ~Headless() {
        if (!mDisplay.empty())
            setenv("DISPLAY", mDisplay.c_str(), 1);
    }
    Headless(const Headless &) = delete;
    Headless &operator=(const Headless &) = delete;

private:
    std::string mDisplay;
};

// The longest a program this benchmark starts (the packer, a measured child) may take: a guard
// against a hang, far above what they take.
constexpr std::chrono::seconds kChildLimit{600};

uint32_t gNow = 0;
uint32_t FixedClock() { return gNow += 33; }

// The game's data folder: a copy of the sample game (and, for the archive, nothing but its archive),
// which is also the working directory and the preferences' home.
struct DataFolder {
    explicit DataFolder(const char *what) {
        mPath = fs::temp_directory_path() / (std::string("enginebench_") + what + "_" + std::to_string(getpid()));
        fs::remove_all(mPath);
        fs::create_directories(mPath / "config");
        setenv("XDG_CONFIG_HOME", (mPath / "config").c_str(), 1);
        mPrevious = fs::current_path();
    }
    ~DataFolder() {
        std::error_code ignored;
        fs::current_path(mPrevious, ignored);
        fs::remove_all(mPath, ignored);
    }
    void CopySample() const {
        fs::copy(SAMPLE_FOLDER, mPath, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    fs::path mPath;
    fs::path mPrevious;
};

template <class Fill> bool WritePropertySet(const fs::path &path, Fill fill) {
    PropertySet set;
    fill(set);
    MetaStream stream;
    if (!stream.Open(String(path.c_str()), MetaStream::eMode_Write))
        return false;
    PerformMetaOperation(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    return stream.Close();
}

// Starts the engine in the folder (its window, where there is a display, has an 800 x 600 client area).
void StartEngine(const DataFolder &folder) {
    NameTable::SetFileName(BENCH_NAME_TABLE);
    NameTable::Enable();
    RegisterIntrinsicSerializers();
    // A message box would wait for a click that never comes: its default answer is taken.
    Cocoa::AlertPanel::SetTestHook([](const Cocoa::AlertPanel &panel) {
        std::fprintf(stderr, "%s: %s\n", panel.Title().c_str(), panel.Message().c_str());
        return Cocoa::AlertPanel::kDefault;
    });
    fs::current_path(folder.mPath);
    GameEngine_Initialize();
    // The modules' prototype property sets, which the sample game does not ship, written by their writers.
    CreateDefaultModuleProperties();
    gFrameClockSource.mpMilliseconds = &FixedClock;
    gbMillisecondFrameClock = true;
    gTimeScale = 1.0f;
}

bool Lua(const std::string &text) {
    lua_State *L = ScriptManager::GetLuaState();
    if (!L)
        return false;
    if (luaL_dostring(L, text.c_str()) == 0)
        return true;
    std::fprintf(stderr, "bench: %s\n", lua_tostring(L, -1));
    lua_settop(L, 0);
    return false;
}

// Opens the sample room and lets its agents set up.
bool OpenRoom(int setUpFrames = 2) {
    Scene::QueueOpen("room.scene");
    for (int i = 0; i < 10 && !Scene::IsSceneActive("room.scene"); ++i)
        GameEngine_Loop();
    for (int i = 0; i < setUpFrames; ++i)
        GameEngine_Loop();
    return Scene::IsSceneActive("room.scene");
}

// Walkers spread over the floor, each sent walking from one side of the room to the other, again
// whenever it arrives.
bool AddWalkers(const DataFolder &folder, int count) {
    // A walker with the hero's skeleton, so that each plays an animation through its mixers too.
    const bool written = WritePropertySet(folder.mPath / "bench_walker.prop", [](PropertySet &set) {
        set.mParentList.emplace_back();
        set.mParentList.back() = String("agent_walker.prop");
        set.mParentList.emplace_back();
        set.mParentList.back() = String("module_skeleton.prop");
        set.SetKeyValue("Skeleton File", Handle<Skeleton>(String("hero.skl")));
    });
    char text[2048];
    std::snprintf(text, sizeof text, R"(
        local function V(x, y, z) return { x = x, y = y, z = z } end
        gBenchWalkers = {}
        gBenchPlaying = 0
        for i = 1, %d do
            local x = ((i * 37) %% 61) / 10 - 3
            local z = ((i * 53) %% 61) / 10 - 1
            gBenchWalkers[i] = AgentCreate("BenchWalker" .. i, "bench_walker.prop", V(x, 0, z))
            if PlayAnimationLooping(gBenchWalkers[i], "hero_nod.anm") then gBenchPlaying = gBenchPlaying + 1 end
        end
        gBenchStarts = {}
        for i, agent in ipairs(gBenchWalkers) do gBenchStarts[i] = AgentGetPos(agent) end
        function BenchMoved()
            local moved = 0
            for i, agent in ipairs(gBenchWalkers) do
                local now = AgentGetPos(agent)
                if now.x ~= gBenchStarts[i].x or now.z ~= gBenchStarts[i].z then moved = moved + 1 end
            end
            return moved
        end
        function BenchWalk(frame)
            for i, agent in ipairs(gBenchWalkers) do
                if (i + frame) %% 60 == 0 then
                    local side = ((i + frame) %% 120 == 0) and 3 or -3
                    PathAgentTo(agent, V(side, 0, ((i * 53) %% 61) / 10 - 1))
                end
            end
        end)",
                  count);
    return written && Lua(text);
}

void Frame(int frame, bool walkers) {
    if (walkers) {
        char call[64];
        std::snprintf(call, sizeof call, "BenchWalk(%d)", frame);
        Lua(call);
    }
    GameEngine_Loop();
}

// ---- World update ----

void WorldUpdate(benchmark::State &state) {
    const int agents = static_cast<int>(state.range(0));
    Headless headless;
    DataFolder folder("world");
    folder.CopySample();
    StartEngine(folder);
    if (!OpenRoom()) {
        state.SkipWithError("the sample room did not open");
        GameEngine_Shutdown();
        return;
    }
    constexpr int kFrames = 100;
    double empty = 0.0, full = 0.0;
    int frame = 0;
    // The room alone first, then with the walkers: one pass of each per iteration would make the
    // walkers again every time.
    for (int i = 0; i < kFrames; ++i) {
        CpuClock::time_point at = CpuClock::now();
        Frame(frame++, false);
        empty += Since(at);
    }
    if (!AddWalkers(folder, agents))
        state.SkipWithError("the walkers were not made");
    for (int i = 0; i < 60; ++i)
        Frame(frame++, true); // all walking
    int64_t frames = 0;
    for (auto _ : state) {
        CpuClock::time_point at = CpuClock::now();
        Frame(frame++, true);
        full += Since(at);
        ++frames;
    }
    lua_State *L = ScriptManager::GetLuaState();
    int moved = 0;
    int playing = 0;
    if (L && luaL_dostring(L, "return BenchMoved(), gBenchPlaying") == 0) {
        moved = static_cast<int>(lua_tonumber(L, -2));
        playing = static_cast<int>(lua_tonumber(L, -1));
    }
    GameEngine_Shutdown();
    if (moved < agents / 2)
        state.SkipWithError("the walkers did not walk");
    bench::Info(state, "walkers that moved", "count", moved);
    bench::Info(state, "walkers animated", "count", playing);
    bench::Report(state, "us per frame", full / static_cast<double>(frames) * 1e6,
                  {{"the room without them", empty / kFrames * 1e6}}, "a full Lua collection after each call into Lua");
    bench::Info(state, "per walker", "us", (full / static_cast<double>(frames) - empty / kFrames) * 1e6 / agents);
}
BENCHMARK(WorldUpdate)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// ---- Drawing the room ----

// Nothing carries over between mesh draws: each sets the camera, its states and its streams again.
constexpr const char *kMeshDrawBound = "each mesh draw sets camera, states and streams anew";

// The room's mesh as a renderable agent of the room.
bool AddRoomMesh(const DataFolder &folder) {
    const bool written = WritePropertySet(folder.mPath / "bench_room_mesh.prop", [](PropertySet &set) {
        set.mParentList.emplace_back();
        set.mParentList.back() = String("module_renderable.prop");
        set.SetKeyValue("D3D Mesh", Handle<D3DMesh>(String("room.d3dmesh")));
    });
    // A camera at the open side of the room, at eye height, looking in (along +z).
    return written && Lua("BenchRoomMesh = AgentCreate('BenchRoomMesh', 'bench_room_mesh.prop', { x = 0, y = 0, z = 0 })\n"
                          "BenchCamera = AgentCreate('BenchCamera', 'module_camera.prop', { x = 0, y = 1.6, z = -4 })\n"
                          "CameraActivate(BenchCamera)");
}

// The floor of a present on this display: a plain SDL window of the game window's size and the GL
// attributes the engine asks for, cleared and swapped for the frames; its seconds. The engine's
// context is current again afterwards.
double PlainSDLFrames(int frames) {
    SDL_Window *const engineWindow = SDL_GL_GetCurrentWindow();
    const SDL_GLContext engineContext = SDL_GL_GetCurrentContext();
    int width = 800, height = 600;
    if (engineWindow)
        SDL_GL_GetDrawableSize(engineWindow, &width, &height);
    SDL_Window *window = SDL_CreateWindow("plain", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    double seconds = 0.0;
    if (context && SDL_GL_MakeCurrent(window, context) == 0) {
        SDL_GL_SetSwapInterval(0);
        // Until the window is shown at its size, as the engine's is by now.
        for (int i = 0; i < 10; ++i) {
            SDL_PumpEvents();
            SDL_GL_SwapWindow(window);
        }
        glFinish();
        Clock::time_point at = Clock::now();
        for (int i = 0; i < frames; ++i) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            SDL_GL_SwapWindow(window);
        }
        glFinish();
        seconds = Since(at);
    }
    if (context)
        SDL_GL_DeleteContext(context);
    if (window)
        SDL_DestroyWindow(window);
    if (engineWindow && engineContext)
        SDL_GL_MakeCurrent(engineWindow, engineContext);
    return seconds;
}

void RoomFrame(benchmark::State &state) {
    if (!Cocoa::Display::Available()) {
        state.SkipWithError("no display");
        return;
    }
    DataFolder folder("draw");
    folder.CopySample();
    StartEngine(folder);
    if (!OpenRoom() || !AddRoomMesh(folder)) {
        state.SkipWithError("the sample room did not open");
        GameEngine_Shutdown();
        return;
    }
    for (int i = 0; i < 10; ++i)
        GameEngine_Loop();
    constexpr int kFrames = 300;
    double drawn = 0.0, undrawn = 0.0, plain = 0.0, sdl = 0.0, submitted = 0.0, finished = 0.0;
    int32_t draws = 0;
    for (auto _ : state) {
        Clock::time_point at = Clock::now();
        for (int i = 0; i < kFrames; ++i)
            GameEngine_Loop();
        glFinish();
        drawn += Since(at);
        draws = RenderDevice::mStatDrawCalls; // of the last frame
        RenderDevice::mbRenderEnabled = false;
        for (int i = 0; i < kFrames; ++i)
            GameEngine_Loop();
        undrawn += Since(at);
        RenderDevice::mbRenderEnabled = true;
        // The drawing alone, as the engine's frame draws it, split where the engine's calls have
        // returned and GL still has to carry them out.
        for (int i = 0; i < kFrames; ++i) {
            RenderDevice::BeginScene();
            RenderDevice::Clear();
            for (Scene *scene = Scene::GetFirstActiveScene(); scene; scene = Scene::GetNextActiveScene(scene))
                if (!scene->IsHidden())
                    scene->Render();
            RenderDevice::EndScene();
            submitted += Since(at);
            glFinish();
            RenderDevice::Present();
            finished += Since(at);
        }
        // The floor of a frame: the same window cleared and shown with plain GL.
        for (int i = 0; i < kFrames; ++i) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            RenderDevice::Present();
        }
        glFinish();
        plain += Since(at);
        sdl += PlainSDLFrames(kFrames);
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    bench::Report(state, "ms per 800 x 600 frame", drawn / frames * 1e3, {{"plain GL clear and present", plain / frames * 1e3}, {"plain SDL window's clear and swap", sdl / frames * 1e3}},
                  kMeshDrawBound);
    bench::Info(state, "frames per second", "fps", frames / drawn);
    bench::Info(state, "the engine's clear and present against a plain SDL window's", "x", sdl > 0.0 ? plain / sdl : 0.0);
    bench::Info(state, "drawing's share of the frame", "%", drawn > 0.0 ? (drawn - undrawn) / drawn * 100.0 : 0.0);
    bench::Info(state, "draw calls per frame", "count", draws);
    bench::Info(state, "share of drawing in the engine's calls", "%", submitted / (submitted + finished) * 100.0);
    bench::Info(state, "share of drawing in GL finishing them", "%", finished / (submitted + finished) * 100.0);
    Windows::RECT client{};
    if (gpGameWindow)
        Windows::GetClientRect(gpGameWindow->m_hWnd, &client);
    bench::Info(state, "window width", "pixels", client.right - client.left);
    bench::Info(state, "window height", "pixels", client.bottom - client.top);
    GameEngine_Shutdown();
}
BENCHMARK(RoomFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Drawing figures in the room ----

// Figures standing in rows before the camera: the hero's mesh on his skeleton, nothing playing.
bool AddFigures(const DataFolder &folder, int count) {
    const bool written = WritePropertySet(folder.mPath / "bench_figure.prop", [](PropertySet &set) {
        set.mParentList.emplace_back();
        set.mParentList.back() = String("module_skeleton.prop");
        set.mParentList.emplace_back();
        set.mParentList.back() = String("module_renderable.prop");
        set.SetKeyValue("D3D Mesh", Handle<D3DMesh>(String("hero.d3dmesh")));
        set.SetKeyValue("Skeleton File", Handle<Skeleton>(String("hero.skl")));
    });
    char text[512];
    std::snprintf(text, sizeof text, R"(
        for i = 1, %d do
            local x = ((i - 1) %% 20) * 0.3 - 2.85
            local z = math.floor((i - 1) / 20) * 0.4 - 1
            AgentCreate("BenchFigure" .. i, "bench_figure.prop", { x = x, y = 0, z = z })
        end)",
                  count);
    return written && Lua(text);
}

void RoomFigures(benchmark::State &state) {
    if (!Cocoa::Display::Available()) {
        state.SkipWithError("no display");
        return;
    }
    const int figures = static_cast<int>(state.range(0));
    DataFolder folder("figures");
    folder.CopySample();
    StartEngine(folder);
    if (!OpenRoom() || !AddRoomMesh(folder)) {
        state.SkipWithError("the sample room did not open");
        GameEngine_Shutdown();
        return;
    }
    constexpr int kFrames = 30;
    const auto measure = [](double &wall, double &cpu) {
        Clock::time_point at = Clock::now();
        CpuClock::time_point cpuAt = CpuClock::now();
        for (int i = 0; i < kFrames; ++i)
            GameEngine_Loop();
        glFinish();
        wall += Since(at);
        cpu += Since(cpuAt);
    };
    for (int i = 0; i < 10; ++i)
        GameEngine_Loop();
    // The room alone first, then with the figures, in the same window.
    double roomWall = 0.0, roomCpu = 0.0;
    measure(roomWall, roomCpu);
    roomWall = roomCpu = 0.0;
    measure(roomWall, roomCpu);
    const int32_t roomDraws = RenderDevice::mStatDrawCalls;
    if (figures > 0 && !AddFigures(folder, figures))
        state.SkipWithError("the figures were not made");
    for (int i = 0; i < 10; ++i)
        GameEngine_Loop();
    double wall = 0.0, cpu = 0.0;
    for (auto _ : state)
        measure(wall, cpu);
    const int32_t draws = RenderDevice::mStatDrawCalls;
    GameEngine_Shutdown();
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    bench::Report(state, "ms per 800 x 600 frame", wall / frames * 1e3, {{"the room without figures", roomWall / kFrames * 1e3}},
                  kMeshDrawBound);
    bench::Info(state, "draw calls per frame", "count", draws);
    if (figures > 0) {
        bench::Info(state, "wall time per figure", "us", (wall / frames - roomWall / kFrames) * 1e6 / figures);
        bench::Info(state, "main-thread processor time per figure", "us", (cpu / frames - roomCpu / kFrames) * 1e6 / figures);
        bench::Info(state, "draw calls per figure", "count", static_cast<double>(draws - roomDraws) / figures);
    }
}
BENCHMARK(RoomFigures)->Arg(0)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Loading walk boxes stored as quads ----

// A floor of 40 x 25 unit squares: as quads, or as the two triangles per square a load makes of them.
WalkBoxes FloorOfSquares(bool quads) {
    constexpr int kColumns = 40, kRows = 25;
    WalkBoxes boxes;
    const auto vertex = [](int column, int row) { return row * (kColumns + 1) + column; };
    for (int row = 0; row <= kRows; ++row)
        for (int column = 0; column <= kColumns; ++column)
            boxes.mVerts.Push_Back().mPos = Vector3(static_cast<float>(column), 0.0f, static_cast<float>(row));
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const int a = vertex(column, row), b = vertex(column + 1, row);
            const int c = vertex(column, row + 1), d = vertex(column + 1, row + 1);
            if (quads) {
                boxes.mQuads.Push_Back().mVerts = SArray<int, 4>{{a, b, c, d}};
                continue;
            }
            boxes.mTris.Push_Back().mVerts = SArray<int, 3>{{a, b, c}};
            boxes.mTris.Push_Back().mVerts = SArray<int, 3>{{d, c, b}};
        }
    return boxes;
}

// Writes the members as they are: the walk boxes' own serialize would turn the quads into triangles.
bool WriteWalkBoxes(const fs::path &path, WalkBoxes &boxes) {
    MetaStream stream;
    if (!stream.Open(String(path.c_str()), MetaStream::eMode_Write))
        return false;
    Meta::MetaOperation_Serialize(&boxes, MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription(), nullptr,
                                  &stream);
    return stream.Close();
}

// Reads the file as the resource cache does, through the walk boxes' serialize; answers the triangles.
int32_t ReadWalkBoxes(const char *name) {
    WalkBoxes boxes;
    MetaStream stream;
    if (!stream.Open(String(name), MetaStream::eMode_Read))
        return -1;
    PerformMetaOperation(&boxes, MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    stream.Close();
    return boxes.mTris.mSize;
}

void WalkBoxLoad(benchmark::State &state) {
    Headless headless;
    DataFolder folder("wbox");
    StartEngine(folder);
    WalkBoxes quads = FloorOfSquares(true), tris = FloorOfSquares(false);
    if (!WriteWalkBoxes(folder.mPath / "bench_quads.wbox", quads) ||
        !WriteWalkBoxes(folder.mPath / "bench_tris.wbox", tris)) {
        state.SkipWithError("the walk boxes were not written");
        GameEngine_Shutdown();
        return;
    }
    double fromQuads = 0.0, fromTris = 0.0;
    for (auto _ : state) {
        CpuClock::time_point at = CpuClock::now();
        const int32_t madeOfQuads = ReadWalkBoxes("bench_quads.wbox");
        fromQuads += Since(at);
        const int32_t stored = ReadWalkBoxes("bench_tris.wbox");
        fromTris += Since(at);
        if (madeOfQuads != 2000 || stored != 2000)
            state.SkipWithError("the walk boxes did not read as 2,000 triangles");
    }
    GameEngine_Shutdown();
    const double n = static_cast<double>(state.iterations()) / 1e3;
    bench::Report(state, "ms per load", fromQuads / n, {{"the same stored as 2,000 triangles", fromTris / n}});
}
// Few iterations: a load that derives the walk boxes after every triangle it adds takes seconds.
BENCHMARK(WalkBoxLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- Loading the room from an archive ----

// The seconds the started engine took to open the room, and those plain reads of the files that hold
// it took, timed in turn each iteration; the room is closed again, and its resources let go, between
// them, outside the measured time.
struct RoomLoadTimes {
    double engine = 0.0;
    double plain = 0.0;
};

RoomLoadTimes TimeRoomLoads(benchmark::State &state, const std::vector<fs::path> &files,
                            const char *failure) {
    std::vector<char> buffer(1 << 16);
    RoomLoadTimes times;
    for (auto _ : state) {
        CpuClock::time_point at = CpuClock::now();
        const bool opened = OpenRoom(0);
        times.engine += Since(at);
        if (!opened)
            state.SkipWithError(failure);
        Scene::ResetGameWorld();
        GameEngine_Loop();
        if (gpEngineObjects)
            gpEngineObjects->mCacheMgr.PurgeCachedObjects();
        at = CpuClock::now();
        size_t total = 0;
        for (const fs::path &path : files) {
            FILE *file = std::fopen(path.c_str(), "rb");
            for (size_t got; file && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;)
                total += got;
            if (file)
                std::fclose(file);
        }
        benchmark::DoNotOptimize(total);
        times.plain += Since(at);
    }
    return times;
}

void RoomLoad(benchmark::State &state) {
    Headless headless;
    DataFolder folder("load");
    const fs::path archive = folder.mPath / "sample.qvarch";
    StartedProgram::Options quiet;
    quiet.output = StartedProgram::Stream::kDiscard;
    StartedProgram packer({PACK_ARCHIVE, archive.string(), SAMPLE_FOLDER}, quiet);
    const StartedProgram::End packed = packer.Wait(kChildLimit);
    if (!packed.inTime || packed.status != 0 || !fs::exists(archive)) {
        state.SkipWithError("the packer failed");
        return;
    }
    StartEngine(folder);
    const RoomLoadTimes times = TimeRoomLoads(state, {archive}, "the room did not open from the archive");
    GameEngine_Shutdown();
    const double n = static_cast<double>(state.iterations()) / 1e3;
    bench::Report(state, "ms", times.engine / n, {{"plain reads of the whole archive", times.plain / n}});
    bench::Info(state, "archive size", "KB", static_cast<double>(fs::file_size(archive)) / 1024.0);
}
BENCHMARK(RoomLoad)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void RoomLoadLoose(benchmark::State &state) {
    Headless headless;
    DataFolder folder("loose");
    folder.CopySample();
    std::vector<fs::path> files;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder.mPath))
        if (entry.is_regular_file() && entry.path().parent_path().filename() != "config")
            files.push_back(entry.path());
    StartEngine(folder);
    const RoomLoadTimes times = TimeRoomLoads(state, files, "the room did not open from the loose files");
    GameEngine_Shutdown();
    const double n = static_cast<double>(state.iterations()) / 1e3;
    bench::Report(state, "ms", times.engine / n, {{"plain reads of every loose file", times.plain / n}});
    bench::Info(state, "loose files", "", static_cast<double>(files.size()));
}
BENCHMARK(RoomLoadLoose)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same with the room's files named in capitals on disk, as data made on a case-insensitive
// file system may be: every name the room asks for is matched without regard to case.
void RoomLoadLooseOtherCase(benchmark::State &state) {
    Headless headless;
    DataFolder folder("othercase");
    folder.CopySample();
    const std::vector<std::string> roomKinds = {".prop", ".scene", ".wbox", ".d3dmesh", ".skl",
                                                ".anm",  ".chore", ".d3dtx", ".dlg"};
    std::vector<fs::path> files;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder.mPath)) {
        const fs::path &path = entry.path();
        if (!entry.is_regular_file() || path.filename() == "prefs.prop")
            continue;
        fs::path moved = path;
        const std::string kind = path.extension().string();
        if (std::find(roomKinds.begin(), roomKinds.end(), kind) != roomKinds.end()) {
            std::string upper = path.filename().string();
            for (char &c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            moved = path.parent_path() / upper;
            fs::rename(path, moved);
        }
        files.push_back(moved);
    }
    StartEngine(folder);
    // Settled once started, as an installed game's folder is: its listing is trusted from its time.
    fs::last_write_time(folder.mPath, fs::last_write_time(folder.mPath) - std::chrono::minutes(1));
    const RoomLoadTimes times = TimeRoomLoads(state, files, "the room did not open from the files in capitals");
    GameEngine_Shutdown();
    const double n = static_cast<double>(state.iterations()) / 1e3;
    bench::Report(state, "ms", times.engine / n, {{"plain reads of every loose file", times.plain / n}});
    bench::Info(state, "loose files", "", static_cast<double>(files.size()));
}
BENCHMARK(RoomLoadLooseOtherCase)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- Peak memory ----
// The measured processes are this program again, started with BENCH_ENGINE_CHILD naming what to run
// and the benchmark filter naming the one benchmark registered for it.

constexpr int kMemoryFrames = 300;

void ChildGame(benchmark::State &state) {
    for (auto _ : state) {
        DataFolder folder("memory");
        folder.CopySample();
        StartEngine(folder);
        // A child that could not play the room fails, and its figure with it.
        if (!OpenRoom() || !AddRoomMesh(folder))
            std::_Exit(3);
        for (int i = 0; i < kMemoryFrames; ++i)
            GameEngine_Loop();
        GameEngine_Shutdown();
    }
}

void ChildWindow(benchmark::State &state) {
    for (auto _ : state) {
        BasicHWNDImpOBJC *window = BasicHWNDImpOBJC::initWith(1280, 720, "Peak memory");
        IDirect3D8 *d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = 1;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        IDirect3DDevice8 *device = nullptr;
        if (window && d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                        &device) == 0)
            for (int i = 0; i < kMemoryFrames; ++i) {
                device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
                device->Present(nullptr, nullptr, nullptr, nullptr);
            }
    }
}

void ChildNothing(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
}

// The process's own peak resident memory in kilobytes (VmHWM, which an exec starts afresh; the
// rusage figure would carry the parent's from before the exec).
long OwnPeakKilobytes() {
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long peak = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1)
            break;
    std::fclose(status);
    return peak;
}

// Writes the child's peak where its parent reads it, at the end of the process.
void WritePeakAtExit() {
    if (const char *path = std::getenv("BENCH_ENGINE_PEAK_FILE"))
        if (FILE *file = std::fopen(path, "w")) {
            std::fprintf(file, "%ld\n", OwnPeakKilobytes());
            std::fclose(file);
        }
}

[[maybe_unused]] const bool kChildRegistered = [] {
    const char *child = std::getenv("BENCH_ENGINE_CHILD");
    if (!child)
        return false;
    const std::string what = child;
    std::atexit(&WritePeakAtExit);
    if (what == "game")
        benchmark::RegisterBenchmark("Child", &ChildGame)->Iterations(1);
    else if (what == "window")
        benchmark::RegisterBenchmark("Child", &ChildWindow)->Iterations(1);
    else
        benchmark::RegisterBenchmark("Child", &ChildNothing)->Iterations(1);
    return true;
}();

// Runs this program as a child of the kind and answers its peak resident memory in megabytes.
double ChildPeak(const char *what, bool display) {
    const std::string peakFile = (fs::temp_directory_path() / ("enginebench_peak_" + std::to_string(getpid()))).string();
    std::remove(peakFile.c_str());
    StartedProgram::Options options;
    options.environment = {std::string("BENCH_ENGINE_CHILD=") + what, "BENCH_ENGINE_PEAK_FILE=" + peakFile};
    if (!display)
        options.environment.insert(options.environment.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
    options.output = options.errors = StartedProgram::Stream::kDiscard;
    std::vector<std::string> command = StartedProgram::ThisProgram();
    command.push_back("--benchmark_filter=^Child");
    StartedProgram child(command, options);
    const StartedProgram::End end = child.Wait(kChildLimit);
    long peak = -1;
    if (FILE *file = end.inTime && end.status == 0 ? std::fopen(peakFile.c_str(), "r") : nullptr) {
        if (std::fscanf(file, "%ld", &peak) != 1)
            peak = -1;
        std::fclose(file);
    }
    std::remove(peakFile.c_str());
    return peak > 0 ? static_cast<double>(peak) / 1024.0 : -1.0;
}

void PeakMemory(benchmark::State &state) {
    const bool windowed = state.range(0) != 0;
    if (windowed && !Cocoa::Display::Available()) {
        state.SkipWithError("no display");
        return;
    }
    double game = 0.0, floor = 0.0;
    for (auto _ : state) {
        game = ChildPeak("game", windowed);
        floor = ChildPeak(windowed ? "window" : "nothing", windowed);
    }
    if (game < 0.0 || floor < 0.0)
        state.SkipWithError("a measured process failed");
    bench::Report(state, windowed ? "MB peak resident, windowed" : "MB peak resident, headless", game,
                  {{windowed ? "a window with a device, 300 empty frames" : "the program doing nothing", floor}});
}
BENCHMARK(PeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
