#pragma once
// A debugging recorder that writes the geometry of one frame's indexed draws as text in a
// metafile-style layout to "rendering.3dmf" in the working folder. Bit 8 of the debug-flag word asks
// for the next frame: the scene's begin starts the recording (at most once in 4 seconds) and the
// present ends it. The file is created by the first recording, never before.
#include <GL/gl.h>
#include <cstdint>
#include <fstream>
#include <string>

namespace Tovik {

// Debug flags of the emulation; bit 8 records the next frame. Nothing sets them in normal play.
extern uint32_t gRenderDebugFlags;
constexpr uint32_t kRecordNextFrame = 1u << 8;

class RenderRecorder {
public:
    RenderRecorder() = default;

    // The process's recorder, made by the first device.
    static RenderRecorder &Get();

    void Start();
    void Stop();
    void OnDeviceCall(const char *name);
    // Writes one draw of 16-bit indices whose vertices start with three floats; nothing unless
    // recording.
    void RecordIndexedPrimitive(GLenum mode, const uint8_t *vertices, uint32_t stride, const uint16_t *indices,
                                uint32_t count);
    static const char *ModeName(GLenum mode);

    bool IsRecording() const { return mRecording; }
    // Where the file goes ("rendering.3dmf" in the working folder unless changed).
    void SetPath(const std::string &path) { mPath = path; }

private:
    void Indent();

    std::ofstream mStream;
    std::string mPath = "rendering.3dmf";
    bool mRecording = false;
    int32_t mDepth = 0;
    float mLastStart = -1000.0f;
};

} // namespace Tovik
