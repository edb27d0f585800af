// The native bitmap: its buffer, nested drawing brackets and the listener.
#include "Shared/RenderStuff/NativeBitmapRender.h"
#include "Shared/Elements/TovikExceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps every notification as text in arrival order, so one comparison of the vector checks both
// the sequence and the reported rectangles.
class Recorder : public NativeBitmapRender::Listener {
public:
    void BeginDrawing() override { events.push_back("begin"); }
    void EndDrawing(const NativeBitmapRender::Rect &r) override {
        events.push_back("end " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                         std::to_string(r.right) + "," + std::to_string(r.bottom));
    }
    std::vector<std::string> events;
};

// Returns the message of the exception Create throws, or an empty string when the bitmap is
// accepted. A format that is wrongly accepted therefore fails the comparison with the expected
// text.
std::string Refusal(int32_t width, int32_t height, NativeBitmapRender::PixelFormat format, uint32_t rowBytes) {
    NativeBitmapRender bitmap;
    try {
        bitmap.Create(width, height, format, rowBytes, nullptr);
    } catch (const Tovik::osExcept &error) {
        return error.message();
    }
    return "";
}

} // namespace

TEST(NativeBitmapRender, NestedBracketsReachTheListenerOnceEachWay) {
    NativeBitmapRender bitmap;
    bitmap.Create(64, 32, {32, true}, 0, nullptr);
    ASSERT_NE(bitmap.GetGWorld(), nullptr);
    // A rowBytes of 0 lets Create choose the row length: 64 pixels of 4 bytes give 256.
    EXPECT_EQ(bitmap.GetGWorld()->rowBytes, 256u);
    Recorder recorder;
    bitmap.SetListener(&recorder);
    EXPECT_EQ(NativeBitmapRender::CurrentGWorld(), nullptr);
    bitmap.BeginDrawing();
    bitmap.BeginDrawing();
    EXPECT_EQ(NativeBitmapRender::CurrentGWorld(), bitmap.GetGWorld());
    bitmap.EndDrawing(nullptr);
    EXPECT_EQ(recorder.events.size(), 1u) << "the inner end is not reported";
    // The null rectangle of the outermost end is reported as the whole bitmap, 0,0,64,32.
    bitmap.EndDrawing(nullptr);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "end 0,0,64,32"}));
    EXPECT_EQ(NativeBitmapRender::CurrentGWorld(), nullptr);
    const NativeBitmapRender::Rect part{1, 2, 3, 4};
    bitmap.BeginDrawing();
    bitmap.EndDrawing(&part);
    EXPECT_EQ(recorder.events.back(), "end 1,2,3,4");
    // There is no 2D drawing context on this platform.
    EXPECT_EQ(bitmap.GetCGContext(), nullptr);
}

TEST(NativeBitmapRender, GivenPixelsAreDrawnIntoAndBadFormatsAreRefused) {
    // Each row holds 10 pixels of 2 bytes, which is the 20 passed as rowBytes, although only 8 are
    // visible. The vector must cover all 4 padded rows because the bitmap uses this memory
    // directly.
    std::vector<uint16_t> pixels(10 * 4);
    NativeBitmapRender bitmap;
    bitmap.Create(8, 4, {16, false}, 20, pixels.data());
    EXPECT_EQ(bitmap.GetGWorld()->pixels, reinterpret_cast<uint8_t *>(pixels.data()));
    EXPECT_EQ(bitmap.GetGWorld()->rowBytes, 20u);
    EXPECT_EQ(Refusal(8, 8, {16, true}, 0), "alpha not supported for 16 bit");
    EXPECT_EQ(Refusal(8, 8, {24, false}, 0), "format not understood");
    // Eight pixels of 4 bytes need 32 bytes a row, so 16 is too short.
    EXPECT_EQ(Refusal(8, 8, {32, true}, 16), "QTNewGWorld") << "rows shorter than the width";
    EXPECT_EQ(Refusal(1 << 20, 8, {32, true}, 0), "QTNewGWorld");
}
