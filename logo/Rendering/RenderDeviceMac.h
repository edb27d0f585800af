#pragma once
// The logo player's thin layer over the caller's GL context: clears, binds textures per unit while
// remembering what it enabled, draws one polygon from client arrays and presents the frame.
#include "logo/Core/ByteColor.h"
#include "logo/Rendering/GLContext.h"

#include <cstdint>

namespace Tovik {
class Texture;
}

// The GL texture target the device enabled on each of units 0 to 7; 0 for none.
struct TextureUnitTargets {
    uint32_t targets[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

class LogoRenderDevice {
public:
    LogoRenderDevice() = default;

    // The context the device draws into; it stays current.
    void SetContext(const GLContextRef &context);
    void SetClearColor(const ByteColor &colour);
    const ByteColor &GetClearColor() const { return mClearColour; }
    void Clear(bool colour, bool depth, bool stencil);
    void BeginFrame() {}
    void EndFrame() {}
    // Binds the texture on the unit (null clears what the device bound there); unit 0 is the active
    // unit afterwards.
    void SetTexture(Tovik::Texture *texture, uint32_t unit);
    uint32_t GetUnitTarget(uint32_t unit) const { return unit < 8 ? mUnits.targets[unit] : 0; }
    // One GL_POLYGON of count vertices; any array may be null.
    void DrawArrays(int32_t count, const float *positions, const float *normals, const float *texCoords,
                    const uint8_t *colours);
    // Shows the frame; nothing when the reference has no window context.
    void Present();

private:
    GLContextRef mContext;
    ByteColor mClearColour;
    TextureUnitTargets mUnits;
};
