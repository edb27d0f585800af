#pragma once
// An OpenGL pixel format: the buffers a window's drawable has. A format exists only when the
// display can give a drawable with at least the asked colour, depth and stencil bits and exactly the
// asked multisampling. Headless, drawables are never made, and every format without multisampling
// counts as available.
#include <cstdint>
#include <memory>

namespace Cocoa {

class PixelFormat {
public:
    struct Attributes {
        int32_t colorBits = 32;
        int32_t depthBits = 0;
        int32_t stencilBits = 0;
        // Multisample count; 0 = no sample buffers.
        int32_t samples = 0;
        bool doubleBuffer = true;
        // A renderer to require; 0 = any. Only the display's own renderer exists here.
        int32_t rendererID = 0;
        // The display the drawable is for; 0 = any.
        uint32_t display = 0;
    };

    // A format with the attributes, or null when the display cannot give one.
    static std::unique_ptr<PixelFormat> Create(const Attributes &attributes);

    const Attributes &Get() const { return mAttributes; }

    // Asks the display for these buffers with the next window made (main thread).
    void Apply() const { Apply(mAttributes); }
    static void Apply(const Attributes &attributes);

private:
    explicit PixelFormat(const Attributes &attributes) : mAttributes(attributes) {}

    Attributes mAttributes;
};

} // namespace Cocoa
