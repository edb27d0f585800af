/*
 * Constants and plain structs that let callers describe vertex and index data, and two abstract
 * interfaces through which they fill it. A caller brackets its writes between Lock and Unlock, and
 * reads a buffer's properties back through GetDesc.
 */
#pragma once
// The published Direct3D 8 vertex and index buffer interfaces with their descriptions, and the
// vertex-format, usage and primitive constants that go with them.
#include "Shared/DirectXCompat/dx8/IDirect3DResource8.h"

constexpr D3DFORMAT D3DFMT_INDEX16 = 101;
constexpr D3DFORMAT D3DFMT_INDEX32 = 102;
constexpr D3DFORMAT D3DFMT_V8U8 = 60;

constexpr Windows::DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr Windows::DWORD D3DUSAGE_DYNAMIC = 0x200;

// The position, normal and colour values are single bits joined by OR; a position with diffuse
// colour and one texture set is 0x2 | 0x40 | 0x100 = 0x142.
constexpr Windows::DWORD D3DFVF_XYZ = 0x2;
constexpr Windows::DWORD D3DFVF_XYZRHW = 0x4;
constexpr Windows::DWORD D3DFVF_NORMAL = 0x10;
constexpr Windows::DWORD D3DFVF_DIFFUSE = 0x40;
constexpr Windows::DWORD D3DFVF_SPECULAR = 0x80;
// The texture values are a count held from bit 8 up, not flags: 0x100 is one coordinate set, 0x200
// two, and both ORed together would read as three.
constexpr Windows::DWORD D3DFVF_TEX1 = 0x100;
constexpr Windows::DWORD D3DFVF_TEX2 = 0x200;

constexpr Windows::UINT D3DPT_POINTLIST = 1;
constexpr Windows::UINT D3DPT_LINELIST = 2;
constexpr Windows::UINT D3DPT_LINESTRIP = 3;
constexpr Windows::UINT D3DPT_TRIANGLELIST = 4;
constexpr Windows::UINT D3DPT_TRIANGLESTRIP = 5;
constexpr Windows::UINT D3DPT_TRIANGLEFAN = 6;

// The top bit is set, so the cast yields a negative HRESULT, which is what marks a failure.
constexpr Windows::HRESULT D3DERR_INVALIDCALL = static_cast<Windows::HRESULT>(0x8876086Cu);

// Vertex-shader declaration tokens.
constexpr Windows::DWORD D3DVSD_END = 0xFFFFFFFFu;
constexpr Windows::DWORD D3DVSDT_FLOAT1 = 0;
constexpr Windows::DWORD D3DVSDT_FLOAT2 = 1;
constexpr Windows::DWORD D3DVSDT_FLOAT3 = 2;
constexpr Windows::DWORD D3DVSDT_FLOAT4 = 3;
constexpr Windows::DWORD D3DVSDT_D3DCOLOR = 4;
constexpr Windows::DWORD D3DVSDT_SHORT4 = 7;
constexpr Windows::DWORD D3DVSD_STREAM(Windows::DWORD stream) { return 0x20000000u + stream; }
// The type sits from bit 16 up and the register number below it: register 3 as D3DVSDT_D3DCOLOR
// gives 0x40000000 + 4 * 65536 + 3 = 0x40040003.
constexpr Windows::DWORD D3DVSD_REG(Windows::DWORD reg, Windows::DWORD type) { return 0x40000000u + type * 65536u + reg; }

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    Windows::DWORD Usage;
    Windows::D3DPOOL Pool;
    Windows::UINT Size;
    Windows::DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    Windows::DWORD Usage;
    Windows::D3DPOOL Pool;
    Windows::UINT Size;
};

// Six fields of four bytes make 24; the index description has no FVF and so ends at 20. A widened
// field type or padding stops the build here.
static_assert(sizeof(D3DVERTEXBUFFER_DESC) == 24);
static_assert(sizeof(D3DINDEXBUFFER_DESC) == 20);

namespace Windows {

struct IDirect3DVertexBuffer8 : IDirect3DResource8 {
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE **data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC *desc) = 0;

protected:
    ~IDirect3DVertexBuffer8() = default;
};

struct IDirect3DIndexBuffer8 : IDirect3DResource8 {
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE **data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC *desc) = 0;

protected:
    ~IDirect3DIndexBuffer8() = default;
};

} // namespace Windows

using IDirect3DVertexBuffer8 = Windows::IDirect3DVertexBuffer8;
using IDirect3DIndexBuffer8 = Windows::IDirect3DIndexBuffer8;
