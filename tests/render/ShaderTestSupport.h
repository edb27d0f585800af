#pragma once
// What the shader tests share: a recording device installed as the render device's device with
// empty state caches, a console, and every shader deleted again afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ConsoleTestSupport.h"
#include "render/D3DShader.h"
#include "render/RenderDevice.h"
#include "tests/render/RecordingD3DDevice.h"

class ShaderTest : public ::testing::Test {
protected:
    ShaderTest() {
        ClearDeviceCaches();
        RenderDevice::mpDevice = &device;
    }
    ~ShaderTest() override {
        D3DShader::DeleteAll();
        ClearDeviceCaches();
        RenderDevice::mpDevice = nullptr;
    }

    static void ClearDeviceCaches() {
        RenderDevice::mRenderStates.clear();
        for (int32_t stage = 0; stage < RenderDevice::kNumTextureStages; ++stage) {
            RenderDevice::mTextureStageStates[stage].clear();
            RenderDevice::mTextures[stage] = nullptr;
        }
    }

    // The console lines of a channel (null: lines without channel).
    std::vector<std::string> Lines(const char *channel = nullptr) const {
        std::vector<std::string> lines;
        for (const TextBuffer::Line *line = console.mTextBuffer.FirstLine(); line;
             line = console.mTextBuffer.NextLine(line)) {
            const bool match = channel ? (line->mChannel && std::string(line->mChannel) == channel) : !line->mChannel;
            if (match)
                lines.emplace_back(line->Text());
        }
        return lines;
    }

    std::vector<std::string> VertexShaderNames() const {
        std::vector<std::string> names;
        for (const D3DShader *shader = D3DShader::GetShaderList().mpHead; shader; shader = shader->mpNext)
            names.emplace_back(shader->mName.c_str());
        return names;
    }
    TestConsole console;
    RecordingD3DDevice device;
};
