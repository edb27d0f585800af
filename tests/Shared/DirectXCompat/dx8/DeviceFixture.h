#pragma once
// A device with an 800 x 600 back surface and no window, its GL calls recorded by a trace that
// reports four texture units. Logging is on at every level.
#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/Elements/PlistPrefs.h"
#include "Shared/RenderStuff/Basics.h"
#include "tests/support/GLTrace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

class DeviceFixture : public ::testing::Test {
protected:
    explicit DeviceFixture(const std::string &extraDefaults = "") {
        PrefsSandbox::WriteDefaults(PrefsSandbox::Section("logging", {{"default", "1"}}) + extraDefaults);
        PlistPrefs::Get().LoadDefaults("defaults.plist");
        // The periodic error check counts from the start, whatever earlier tests drew: the traces
        // hold a glGetError only where a test looks for one.
        GLErrorCheckCounter = 0;
        trace.integers[GL_MAX_TEXTURE_UNITS_ARB] = 4;
        trace.integers[GL_STENCIL_WRITEMASK] = 0xFF;
        trace.strings[GL_VERSION] = "2.1 Xyz-1.0";
        trace.strings[GL_EXTENSIONS] = "GL_ARB_multitexture GL_ARB_texture_env_dot3 GL_EXT_texture_env_add";
        device = new Tovik::IDirect3DDeviceImp;
        ResetTo(800, 600);
        trace.Clear();
        log.Clear();
    }
    ~DeviceFixture() override { device->Release(); }

    void ResetTo(uint32_t width, uint32_t height, D3DFORMAT format = D3DFMT_X8R8G8B8) {
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = width;
        parameters.BackBufferHeight = height;
        parameters.BackBufferFormat = format;
        parameters.Windowed = 1;
        ASSERT_EQ(device->Reset(&parameters), 0);
    }

    // Attaches the stages to a stand-in context whose card settings have been read.
    void AttachCard() {
        settings.Load(GLContextRef::FromOther(&settings));
        device->TextureStages().SetContext(GLContextRef::FromOther(&settings), NullGLContextRef, &settings);
        trace.Clear();
    }

    // What GL reads from a colour array at its start as red, green, blue and alpha, decoded from the
    // format the draw names; -1 each until RecordColourArrayReads is called and an array is set.
    static std::array<int, 4> &ColourArrayRead() {
        static std::array<int, 4> read{-1, -1, -1, -1};
        return read;
    }
    static void RecordColourArrayReads() {
        ColourArrayRead() = {-1, -1, -1, -1};
        gGL.ColorPointer = [](GLint size, GLenum type, GLsizei, const void *pointer) {
            const uint8_t *b = static_cast<const uint8_t *>(pointer);
            if (type == GL_UNSIGNED_BYTE && size == GL_BGRA)
                ColourArrayRead() = {b[2], b[1], b[0], b[3]};
            else if (type == GL_UNSIGNED_BYTE && size == 4)
                ColourArrayRead() = {b[0], b[1], b[2], b[3]};
        };
    }

    bool Logged(const std::string &text) {
        for (const std::string &line : log.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    PrefsSandbox sandbox;
    LogCapture log;
    GLTrace trace;
    CardSettings settings;
    Tovik::IDirect3DDeviceImp *device = nullptr;
};
