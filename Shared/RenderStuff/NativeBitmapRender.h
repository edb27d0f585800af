#pragma once
// Drawing into a pixel buffer with the system's 2D drawing: an offscreen bitmap over given pixels
// (or pixels of its own), made the current drawing port for a bracket of calls, with a listener told
// when the outermost bracket begins and ends. The system's 2D drawing context has no counterpart on
// this platform: GetCGContext answers null.
#include <cstdint>
#include <memory>
#include <vector>

class NativeBitmapRender {
public:
    struct PixelFormat {
        int32_t bitsPerPixel = 32;
        bool alpha = true;
    };
    struct Rect {
        int32_t left, top, right, bottom;
    };
    // Told when drawing begins and when it ends (with the rectangle drawn).
    class Listener {
    public:
        virtual void BeginDrawing() = 0;
        virtual void EndDrawing(const Rect &rect) = 0;

    protected:
        ~Listener() = default;
    };
    // The offscreen bitmap: rows of pixels, 16-bit 1-5-5-5 or 32-bit 0xAARRGGBB words.
    struct GWorld {
        int32_t width = 0;
        int32_t height = 0;
        int32_t bitsPerPixel = 32;
        uint32_t rowBytes = 0;
        uint8_t *pixels = nullptr;
        std::vector<uint8_t> ownPixels;
    };

    NativeBitmapRender() = default;
    ~NativeBitmapRender();
    NativeBitmapRender(const NativeBitmapRender &) = delete;
    NativeBitmapRender &operator=(const NativeBitmapRender &) = delete;

    // Makes the bitmap (over the pixels when given; row bytes 0: the width's pixels). Throws
    // "alpha not supported for 16 bit", "format not understood" or "QTNewGWorld".
    void Create(int32_t width, int32_t height, PixelFormat format, uint32_t rowBytes, void *pixels);
    // Nested brackets: the listener hears only the outermost begin and end. A null rect at the end
    // reports the whole bitmap.
    void BeginDrawing();
    void EndDrawing(const Rect *rect);
    // No 2D drawing context exists here: always null.
    void *GetCGContext();
    GWorld *GetGWorld() { return mGWorld.get(); }
    void SetListener(Listener *listener) { mListener = listener; }
    int32_t BeginCount() const { return mBeginCount; }

    // The bitmap drawing goes to (null: none).
    static GWorld *CurrentGWorld();

private:
    PixelFormat mFormat;
    int32_t mBeginCount = 0;
    Listener *mListener = nullptr;
    std::unique_ptr<GWorld> mGWorld;
    GWorld *mSavedGWorld = nullptr;
};
