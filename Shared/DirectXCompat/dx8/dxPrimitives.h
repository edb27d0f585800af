#pragma once
// Direct3D primitive types as GL modes and vertex counts, and the byte size of a flexible vertex
// format.
#include <GL/gl.h>
#include <cstdint>

namespace Tovik {

struct GLPrimitive {
    GLenum mode;
    uint32_t vertexCount;
};

// Throws "unknown primitive type" (code: the type) for a type outside 1 to 7, and for a count whose
// vertices do not fit 31 bits.
GLPrimitive ConvertPrimitiveType(uint32_t type, uint32_t primitiveCount);

// Position (16 pretransformed, 12), normal, diffuse, specular and the texture sets by their format
// codes; point size and blend weights are not counted.
uint32_t GetFVFVertexSize(uint32_t fvf);

} // namespace Tovik
