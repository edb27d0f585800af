#pragma once
// The engine's wrapper of one Direct3D vertex buffer: its element count and layout beside the
// Direct3D object, locking, single-vertex writes, and its record in a meta stream. Normals (type 2)
// and blend weights (type 4) may travel in a 16-bit packed form.
#include <cstdint>

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "core/Vector3.h"
#include "meta/d_bool.h"

class MetaClassDescription;
class MetaMemberDescription;

class D3DVertexBuffer {
public:
    // What a buffer holds (mType) and the bytes one vertex of it takes.
    enum : int32_t {
        eType_Position = 1,
        eType_Normal = 2,
        eType_TexCoord = 3,
        eType_BlendWeight = 4,
        eType_Alpha = 6,
    };

    D3DVertexBuffer() = default;
    // A copy is a new, empty buffer: vertex buffers are never shared.
    D3DVertexBuffer(const D3DVertexBuffer &) {}
    D3DVertexBuffer &operator=(const D3DVertexBuffer &) = delete;
    ~D3DVertexBuffer();

    // Replaces the Direct3D buffer with one of count vertices of size bytes; always true.
    bool Create(int32_t numVerts, int32_t vertSize, int32_t type);
    // False without a Direct3D buffer or when its lock fails; true at once when locked already.
    bool Lock(bool readOnly);
    // False without a Direct3D buffer or when its unlock fails (the buffer stays locked).
    bool Unlock();
    // Copies mVertSize bytes to vertex index of the locked data; nothing unless locked and in range.
    void SetVertex(int32_t index, const void *source);
    // Fills the buffer from its stream form / writes its stream form; each locks and unlocks
    // itself and answers the unlock's result (false also when it could not lock).
    bool SetData(const void *source, int32_t byteCount);
    bool GetData(void *destination, int32_t byteCount);
    // Bytes of the stream form: 2 per vertex for a packed kind, else mVertSize per vertex.
    int32_t GetStoredSize() const;
    bool IsPacked() const { return mbStoreCompressed && (mType == eType_Normal || mType == eType_BlendWeight); }
    // Whether the unpacked stream form is little-endian 32-bit words, turned to host order in memory.
    // Every vertex element the engine declares is one: the floats of the kinds it knows, and those of
    // the kinds it carries uninterpreted (tangents, bone-index colour words). A vertex that is no whole
    // number of words travels byte for byte.
    bool StoresWords() const { return mVertSize > 0 && mVertSize % 4 == 0; }
    void ReleaseBuffer();

    // The size a vertex of a known kind must have; 0 for a kind the engine does not interpret.
    static int32_t VertexSizeOfType(int32_t type);

    static uint16_t CompressNormal(const Vector3 &normal);
    static Vector3 DecompressNormal(uint16_t packed);
    static uint16_t CompressBarycentric(const Vector3 &weights);
    static Vector3 DecompressBarycentric(uint16_t packed);

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    d_bool mbLocked = false;
    int32_t mNumVerts = 0;
    int32_t mVertSize = 0;
    int32_t mType = 0;
    d_bool mbStoreCompressed = false;

    uint8_t *mpLockedData = nullptr;
    IDirect3DVertexBuffer8 *mpD3DVertexBuffer = nullptr;
};
