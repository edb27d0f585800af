/*
 * Pure arithmetic on Direct3D codes, with no shared state: one function maps a primitive type and
 * count to a GL mode and vertex count, the other adds up a vertex's bytes from its format bits.
 */
#include "Shared/DirectXCompat/dx8/dxPrimitives.h"

#include "Shared/Elements/TovikExceptions.h"

namespace Tovik {

GLPrimitive ConvertPrimitiveType(uint32_t type, uint32_t primitiveCount) {
    // Widened so the range check sees the true product: 0x40000000 quads need 0x100000000
    // vertices, which would wrap to 0 in 32 bits.
    const uint64_t count = primitiveCount;
    GLPrimitive result{0, 0};
    uint64_t vertices = 0;
    switch (type) {
    case 1: result.mode = GL_POINTS; vertices = count; break;
    case 2: result.mode = GL_LINES; vertices = 2 * count; break;
    case 3: result.mode = GL_LINE_STRIP; vertices = count + 1; break;
    case 4: result.mode = GL_TRIANGLES; vertices = 3 * count; break;
    case 5: result.mode = GL_TRIANGLE_STRIP; vertices = count + 2; break;
    case 6: result.mode = GL_TRIANGLE_FAN; vertices = count + 2; break;
    case 7: result.mode = GL_QUADS; vertices = 4 * count; break;
    default: TOVIK_THROW("unknown primitive type", static_cast<int32_t>(type));
    }
    if (vertices > 0x7FFFFFFFu)
        TOVIK_THROW("unknown primitive type", static_cast<int32_t>(type));
    result.vertexCount = static_cast<uint32_t>(vertices);
    return result;
}

uint32_t GetFVFVertexSize(uint32_t fvf) {
    // Float counts indexed by a set's two-bit format code, so code 0 means two floats and code 3
    // means one.
    static constexpr uint32_t kComponents[4] = {2, 3, 4, 1};
    uint32_t size = (fvf & 0x4) ? 16 : (fvf & 0x2) ? 12 : 0;
    if (fvf & 0x10)
        size += 12;
    if (fvf & 0x40)
        size += 4;
    if (fvf & 0x80)
        size += 4;
    // Eight sets at most have format bits.
    const uint32_t sets = ((fvf >> 8) & 0xF) > 8 ? 8 : (fvf >> 8) & 0xF;
    // Format 0x152 gives 12 + 12 + 4, plus 8 for one set of code 0: 36 bytes.
    for (uint32_t set = 0; set < sets; ++set)
        size += 4 * kComponents[(fvf >> (16 + 2 * set)) & 3];
    return size;
}

} // namespace Tovik
