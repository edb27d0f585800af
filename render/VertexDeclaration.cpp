/*
 * Turns one table of shader inputs into Direct3D 8 declaration tokens; both public layouts go
 * through it and differ just in the rows they skip.
 */
#include "render/VertexDeclaration.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"

std::vector<uint32_t> VertexDeclaration::Rigid(bool withTangent) {
    return Streams(false, withTangent);
}

std::vector<uint32_t> VertexDeclaration::Skinned(bool withTangent) {
    return Streams(true, withTangent);
}

std::vector<uint32_t> VertexDeclaration::Streams(bool skinned, bool withTangent) {
    struct Input {
        uint32_t reg, type;
        bool skinnedOnly, tangentOnly;
    };
    static const Input kInputs[] = {
        {0, D3DVSDT_FLOAT3, false, false},  {1, D3DVSDT_FLOAT2, false, false},
        {2, D3DVSDT_FLOAT3, false, false},  {3, D3DVSDT_FLOAT3, true, false},
        {4, D3DVSDT_D3DCOLOR, true, false}, {5, D3DVSDT_FLOAT2, false, false},
        {7, D3DVSDT_FLOAT3, false, true},
    };
    std::vector<uint32_t> tokens;
    for (const Input &input : kInputs) {
        // Rigid without tangent keeps registers 0, 1, 2 and 5: four token pairs and the end token,
        // 9 in all.
        if ((input.skinnedOnly && !skinned) || (input.tangentOnly && !withTangent))
            continue;
        // The stream token has to come first, because a register token binds to the stream
        // selected last.
        tokens.push_back(D3DVSD_STREAM(input.reg));
        tokens.push_back(D3DVSD_REG(input.reg, input.type));
    }
    tokens.push_back(D3DVSD_END);
    return tokens;
}
