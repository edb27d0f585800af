/*
 * Captures one frame's draws as text, driven by the names of device calls. OnDeviceCall starts a
 * capture at a BeginScene when the request bit is set and ends it at the following Present; draws
 * given to RecordIndexedPrimitive in between go to the same stream. mRecording gates those draws,
 * and mDepth is the number of tabs Indent writes.
 */
#include "Shared/DirectXCompat/dx8/RenderRecorder.h"

#include "Shared/RenderStuff/Basics.h"

#include <cstdio>
#include <cstring>

namespace Tovik {

uint32_t gRenderDebugFlags = 0;

RenderRecorder &RenderRecorder::Get() {
    static RenderRecorder recorder;
    return recorder;
}

void RenderRecorder::Indent() {
    for (int32_t i = 0; i < mDepth; ++i)
        mStream << '\t';
}

void RenderRecorder::Start() {
    // Stop leaves the stream open, so a later recording continues in the same file; truncation
    // happens only at the open.
    if (!mStream.is_open())
        mStream.open(mPath, std::ios::out | std::ios::trunc);
    mRecording = true;
    std::printf("Recording started.\n");
    Indent();
    mStream << "3DMetafile ( 1 6 Stream tableofcontents0> )\n";
    Indent();
    mStream << "# Recording started.\n";
}

void RenderRecorder::Stop() {
    std::printf("Recording done.\n");
    Indent();
    mStream << "# Recording done.\n";
    mStream.flush();
    mRecording = false;
}

void RenderRecorder::OnDeviceCall(const char *name) {
    if (!name)
        return;
    if (std::strcmp(name, "Present") == 0) {
        if (mRecording)
            Stop();
    } else if (std::strcmp(name, "BeginScene") == 0 && (gRenderDebugFlags & kRecordNextFrame)) {
        // The request is cleared before the time check, so one that comes too early is dropped,
        // not postponed: with a last start at 10.0, a request at 13.0 is lost and one at 14.5
        // records.
        gRenderDebugFlags &= ~kRecordNextFrame;
        const float now = GetElapsedSeconds();
        if (now - mLastStart > 4.0f) {
            mLastStart = now;
            Start();
        }
    }
}

const char *RenderRecorder::ModeName(GLenum mode) {
    switch (mode) {
    case GL_POINTS: return "GL_POINTS";
    case GL_LINE_STRIP: return "GL_LINE_STRIP";
    case GL_TRIANGLES: return "GL_TRIANGLES";
    case GL_TRIANGLE_STRIP: return "GL_TRIANGLE_STRIP";
    case GL_QUADS: return "GL_QUADS";
    default: return "unknown";
    }
}

void RenderRecorder::RecordIndexedPrimitive(GLenum mode, const uint8_t *vertices, uint32_t stride,
                                            const uint16_t *indices, uint32_t count) {
    if (!mRecording || !vertices || !indices)
        return;
    Indent();
    mStream << "######\n";
    Indent();
    mStream << "# Indexed primitive \n";
    Indent();
    mStream << "######\n";
    Indent();
    mStream << "# recIndexedPrimitive ( " << ModeName(mode) << ", " << count << " )\n";
    Indent();
    mStream << "PolyLine (\n";
    ++mDepth;
    Indent();
    mStream << count << " # nVertices\n";
    for (uint32_t i = 0; i < count; ++i) {
        // The vertices at positions 0 to count - 1 of the data.
        float xyz[3];
        // Copying avoids a misaligned float read, and the size_t cast keeps the offset from
        // wrapping at 32 bits on 64-bit hosts. With stride 24, vertex 2 is read from bytes 48 to
        // 59.
        std::memcpy(xyz, vertices + static_cast<size_t>(stride) * i, sizeof(xyz));
        Indent();
        mStream << xyz[0] << " " << xyz[1] << " " << xyz[2] << "\n";
    }
    --mDepth;
    if (mDepth >= 1)
        Indent();
    mStream << ")\n";
    Indent();
    mStream << "######\n";
}

} // namespace Tovik
