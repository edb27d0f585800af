#pragma once
// The sampler part of one texture stage: filters, level-of-detail bias and address modes. A texture
// keeps the values it last applied to its GL object in one of these, so only changed groups reach GL.
#include <cstdint>

namespace Tovik {

struct SamplerState {
    uint32_t magFilter = 1;
    uint32_t minFilter = 1;
    uint32_t mipFilter = 0;
    float mipLodBias = 0.0f;
    uint32_t addressU = 1;
    uint32_t addressV = 1;

    // Point, point, no mip filter, no bias, wrap, wrap.
    void SetDefaults() { *this = SamplerState(); }
    // Values no stage sets, so the next application sends every group.
    void Invalidate() {
        magFilter = minFilter = mipFilter = addressU = addressV = 0x7fffffff;
        mipLodBias = -100000.0f;
    }
};

} // namespace Tovik
