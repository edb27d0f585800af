// The render recorder's trigger and the text it writes.
#include "Shared/DirectXCompat/dx8/RenderRecorder.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Tovik;

// The recorder follows the device by the names of its calls: BeginScene starts a recording if the
// flag bit is set, and Present ends it.
TEST(RenderRecorder, RecordsOneFrameWhenAskedAndOnlyThenMakesItsFile) {
    ScratchFolder folder;
    RenderRecorder recorder;
    recorder.OnDeviceCall("BeginScene");
    recorder.OnDeviceCall("Present");
    EXPECT_FALSE(std::filesystem::exists("rendering.3dmf")) << "no file until a recording";

    gRenderDebugFlags |= kRecordNextFrame;
    recorder.OnDeviceCall("BeginScene");
    EXPECT_TRUE(recorder.IsRecording());
    // BeginScene uses up the bit, so one trigger gives one frame.
    EXPECT_EQ(gRenderDebugFlags & kRecordNextFrame, 0u);
    const float vertices[6] = {1, 2, 3, 4.5f, 5, 6};
    const uint16_t indices[2] = {0, 1};
    // A stride of 12 splits the six floats into two vertices of x, y and z, which the two indices
    // pick in turn.
    recorder.RecordIndexedPrimitive(1, reinterpret_cast<const uint8_t *>(vertices), 12, indices, 2);
    recorder.OnDeviceCall("Present");
    EXPECT_FALSE(recorder.IsRecording());

    gRenderDebugFlags |= kRecordNextFrame;
    recorder.OnDeviceCall("BeginScene");
    EXPECT_FALSE(recorder.IsRecording()) << "a second trigger within 4 seconds only clears the bit";
    EXPECT_EQ(gRenderDebugFlags & kRecordNextFrame, 0u);

    // The recorder is still alive here, so the text must have reached the file by the end of the
    // recording, not in a destructor.
    std::ifstream file("rendering.3dmf");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "3DMetafile ( 1 6 Stream tableofcontents0> )\n# Recording started.\n"
                          "######\n# Indexed primitive \n######\n# recIndexedPrimitive ( unknown, 2 )\n"
                          "PolyLine (\n\t2 # nVertices\n\t1 2 3\n\t4.5 5 6\n)\n######\n# Recording done.\n");
    EXPECT_STREQ(RenderRecorder::ModeName(GL_TRIANGLE_STRIP), "GL_TRIANGLE_STRIP");
}
