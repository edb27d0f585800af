/*
 * Wraps a pixel buffer as an offscreen bitmap and tracks the current bitmap through one pointer
 * shared by all objects. Create checks the request and builds the bitmap, BeginDrawing saves the
 * pointer and installs this bitmap, and the matching EndDrawing puts the saved one back. Brackets
 * of different objects must therefore close in reverse order.
 */
#include "Shared/RenderStuff/NativeBitmapRender.h"

#include "Shared/Elements/TovikExceptions.h"

namespace {

NativeBitmapRender::GWorld *gCurrentGWorld = nullptr;

// A bitmap side beyond this is refused, so its byte count stays within 32 bits.
constexpr int32_t kMostSide = 16384;

} // namespace

NativeBitmapRender::~NativeBitmapRender() {
    // Covers an object destroyed inside its own bracket, which would otherwise leave the pointer
    // on a freed bitmap.
    if (gCurrentGWorld == mGWorld.get())
        gCurrentGWorld = mSavedGWorld;
}

NativeBitmapRender::GWorld *NativeBitmapRender::CurrentGWorld() {
    return gCurrentGWorld;
}

void NativeBitmapRender::Create(int32_t width, int32_t height, PixelFormat format, uint32_t rowBytes, void *pixels) {
    GWorld *saved = gCurrentGWorld;
    mFormat = format;
    if (format.bitsPerPixel == 16 && format.alpha)
        TOVIK_THROW("alpha not supported for 16 bit", 0);
    if (format.bitsPerPixel != 16 && format.bitsPerPixel != 32)
        TOVIK_THROW("format not understood", 0);
    const uint32_t bytes = static_cast<uint32_t>(format.bitsPerPixel / 8);
    // At 32 bits, a width of 100 needs 100 * 4 = 400 bytes per row; a given rowBytes may be larger
    // but not smaller, and 0 passes because it is derived below.
    if (width < 1 || height < 1 || width > kMostSide || height > kMostSide ||
        (rowBytes != 0 && rowBytes < static_cast<uint32_t>(width) * bytes))
        TOVIK_THROW("QTNewGWorld", -50);
    auto world = std::make_unique<GWorld>();
    world->width = width;
    world->height = height;
    world->bitsPerPixel = format.bitsPerPixel;
    world->rowBytes = rowBytes ? rowBytes : static_cast<uint32_t>(width) * bytes;
    if (pixels) {
        world->pixels = static_cast<uint8_t *>(pixels);
    } else {
        world->ownPixels.assign(static_cast<size_t>(world->rowBytes) * static_cast<size_t>(height), 0);
        world->pixels = world->ownPixels.data();
    }
    mGWorld = std::move(world);
    gCurrentGWorld = saved;
}

void NativeBitmapRender::BeginDrawing() {
    if (mBeginCount == 0) {
        if (mListener)
            mListener->BeginDrawing();
        mSavedGWorld = gCurrentGWorld;
        gCurrentGWorld = mGWorld.get();
    }
    ++mBeginCount;
}

void NativeBitmapRender::EndDrawing(const Rect *rect) {
    --mBeginCount;
    if (mBeginCount > 0)
        return;
    // Restored before the listener is told, so it already sees the outer bitmap as current.
    gCurrentGWorld = mSavedGWorld;
    mBeginCount = 0;
    if (mListener) {
        const Rect whole{0, 0, mGWorld ? mGWorld->width : 0, mGWorld ? mGWorld->height : 0};
        mListener->EndDrawing(rect ? *rect : whole);
    }
}

void *NativeBitmapRender::GetCGContext() {
    return nullptr;
}
