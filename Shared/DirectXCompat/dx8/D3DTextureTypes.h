#pragma once
// The Direct3D 8 and D3DX records and constants of textures and surfaces, with their published
// 32-bit layouts.
#include "Shared/DirectXCompat/dx8/D3DTypes.h"

constexpr D3DFORMAT D3DFMT_A8L8 = 51;
constexpr D3DFORMAT D3DFMT_L6V5U5 = 61;
constexpr D3DFORMAT D3DFMT_DXT2 = 0x32545844;
constexpr D3DFORMAT D3DFMT_DXT3 = 0x33545844;
constexpr D3DFORMAT D3DFMT_DXT4 = 0x34545844;
constexpr D3DFORMAT D3DFMT_DXT5 = 0x35545844;

constexpr D3DRESOURCETYPE D3DRTYPE_FORCE_DWORD = 0x7fffffff;

// This system's own usage bit: a texture the device can render into.
constexpr Windows::DWORD kUsageRenderTexture = 0x10000;

constexpr Windows::DWORD D3DLOCK_READONLY = 0x10;
constexpr Windows::DWORD D3DLOCK_DISCARD = 0x2000;

constexpr Windows::UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr Windows::DWORD D3DX_FILTER_NONE = 1;
constexpr Windows::DWORD D3DX_FILTER_BOX = 5;
// The image file formats of D3DXSaveTextureToFile.
constexpr Windows::UINT D3DXIFF_DDS = 4;

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    Windows::DWORD Usage;
    Windows::UINT Pool;
    Windows::UINT Size;
    Windows::UINT MultiSampleType;
    Windows::UINT Width;
    Windows::UINT Height;
};

struct D3DLOCKED_RECT {
    Windows::INT Pitch;
    void *pBits;
};

struct D3DXIMAGE_INFO {
    Windows::UINT Width;
    Windows::UINT Height;
    Windows::UINT Depth;
    Windows::UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    Windows::UINT ImageFileFormat;
};

static_assert(sizeof(D3DSURFACE_DESC) == 32);
static_assert(sizeof(D3DXIMAGE_INFO) == 28);


// The largest width or height of a texture or surface this emulation makes; larger images are
// refused, so no size computed from them overflows.
constexpr uint32_t kMaxTextureSide = 16384;
