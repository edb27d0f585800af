// 10,000 draw calls of 100 triangles each, with a blend state and a world matrix changing between
// every two draws, through the Direct3D emulation and then as the same calls in plain GL, in one
// window under the display. The counters give milliseconds per 10,000 draws each way and their ratio.
#include <benchmark/benchmark.h>

#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/Cocoa/Display.h"
#include "bench/Report.h"

#include <GL/gl.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

// Issues an identical sequence of draws twice per iteration, once through the emulated device and
// once as direct GL calls, and reports the two averages side by side. One Scene, built on first
// use and kept for the process, supplies both paths: the device draws from the vertex buffer,
// plain GL from the vector that buffer was filled from, and both take their matrices from the same
// array. Both paths end by waiting for GL, so each interval holds its own work, and the Present
// that closes an iteration falls outside both.
constexpr int kDraws = 10000;
constexpr int kTriangles = 100;
constexpr int kMatrices = 16;

// Eight floats, 32 bytes. The order must agree with the format code given to CreateVertexBuffer
// and SetVertexShader; DrawPlain takes its stride and pointers from this struct.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

struct Scene {
    BasicHWNDImpOBJC *window = nullptr;
    IDirect3DDevice8 *device = nullptr;
    IDirect3DVertexBuffer8 *buffer = nullptr;
    // Kept after the buffer is filled, because DrawPlain reads these vertices at every draw.
    std::vector<Vertex> vertices;
    D3DXMATRIX worlds[kMatrices];
};

// A fan of small triangles over the window; made once for the whole run.
Scene *MakeScene() {
    if (!Cocoa::Display::Available())
        return nullptr;
    auto *scene = new Scene;
    scene->window = BasicHWNDImpOBJC::initWith(64, 48, "Draw Calls");
    IDirect3D8 *d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = 1;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (!scene->window ||
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, scene->window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                          &scene->device) != 0)
        return nullptr;
    for (int i = 0; i < kTriangles; ++i) {
        // Each triangle starts 0.02 to the right of the last, so 100 of them span the width: i = 0
        // starts at -1.0, i = 99 starts at 0.98 and ends at 1.0.
        const float x = -1.0f + 0.02f * static_cast<float>(i);
        scene->vertices.push_back({x, -0.5f, 0.5f, 0, 0, -1, 0, 0});
        scene->vertices.push_back({x + 0.02f, -0.5f, 0.5f, 0, 0, -1, 1, 0});
        scene->vertices.push_back({x, 0.5f, 0.5f, 0, 0, -1, 0, 1});
    }
    const Windows::UINT bytes = static_cast<Windows::UINT>(scene->vertices.size() * sizeof(Vertex));
    scene->device->CreateVertexBuffer(bytes, 0, 0x112, 0, &scene->buffer);
    Windows::BYTE *data = nullptr;
    scene->buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, scene->vertices.data(), bytes);
    scene->buffer->Unlock();
    // The largest shift is 0.015, less than one triangle's width, so the matrices all differ while
    // the picture barely moves.
    for (int i = 0; i < kMatrices; ++i)
        Windows::D3DXMatrixTranslation(&scene->worlds[i], 0.001f * static_cast<float>(i), 0.0f, 0.0f);
    return scene;
}

void DrawEmulated(Scene &scene) {
    IDirect3DDevice8 *device = scene.device;
    device->SetVertexShader(0x112);
    device->SetStreamSource(0, scene.buffer, sizeof(Vertex));
    device->SetRenderState(D3DRS_ZENABLE, 0);
    for (int i = 0; i < kDraws; ++i) {
        // Odd draws blend and even ones do not. DrawPlain uses the same parity and matrix index;
        // change both together or the ratio compares different work.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, static_cast<Windows::DWORD>(i & 1));
        device->SetTransform(D3DTS_WORLD, &scene.worlds[i % kMatrices]);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTriangles);
    }
    // Without this wait, draws still queued here would be charged to DrawPlain's time.
    glFinish();
}

void DrawPlain(Scene &scene) {
    const Vertex *vertices = scene.vertices.data();
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glMatrixMode(GL_MODELVIEW);
    for (int i = 0; i < kDraws; ++i) {
        if (i & 1)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        // No transpose is needed: Direct3D's row-major matrices for row vectors lie in memory just
        // as GL's column-major ones for column vectors.
        glLoadMatrixf(&scene.worlds[i % kMatrices]._11);
        glColor4f(1, 1, 1, 1);
        // The pointers do not depend on i, but setting them is part of the cost counted for each
        // plain draw; moving them out of the loop would change the baseline.
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices->x);
        glNormalPointer(GL_FLOAT, sizeof(Vertex), &vertices->nx);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices->u);
        glDrawArrays(GL_TRIANGLES, 0, kTriangles * 3);
    }
    glFinish();
}

void BM_DrawCalls(benchmark::State &state) {
    // The framework may call this function several times while it settles the iteration count; the
    // static keeps it to one window and device.
    static Scene *scene = MakeScene();
    if (!scene) {
        state.SkipWithError("no display");
        return;
    }
    // One untimed round first: GL compiles its programs for each state combination at first use.
    static const bool warm = [] {
        DrawEmulated(*scene);
        DrawPlain(*scene);
        scene->device->Present(nullptr, nullptr, nullptr, nullptr);
        return true;
    }();
    benchmark::DoNotOptimize(warm);
    double emulated = 0.0, plain = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        DrawEmulated(*scene);
        const auto t1 = std::chrono::steady_clock::now();
        DrawPlain(*scene);
        const auto t2 = std::chrono::steady_clock::now();
        emulated += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
        scene->device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    const double iterations = static_cast<double>(state.iterations());
    // Seconds over all rounds become milliseconds per round: 0.5 s in 10 iterations gives 50 ms.
    bench::Report(state, "ms per 10,000 draws", emulated / iterations * 1e3,
                  {{"plain GL", plain / iterations * 1e3}}, "the recorded state brought to GL at every draw");
}
BENCHMARK(BM_DrawCalls)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
