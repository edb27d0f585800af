#pragma once
// The vertex declarations the shader catalogue's entries share: each input register fed by the stream
// of its own number, ending with the end token. A rigid mesh gives the position (0), the texture
// coordinates (1), the normal (2) and the light-map coordinates (5); a skinned mesh adds the bone
// weights (3) and the colour-encoded bone indices (4); the bump-diffuse entries add the tangent (7).
#include <cstdint>
#include <vector>

class VertexDeclaration {
public:
    static std::vector<uint32_t> Rigid(bool withTangent);
    static std::vector<uint32_t> Skinned(bool withTangent);

private:
    // The tokens of the rigid or the skinned layout, with the tangent when asked for.
    static std::vector<uint32_t> Streams(bool skinned, bool withTangent);
};
