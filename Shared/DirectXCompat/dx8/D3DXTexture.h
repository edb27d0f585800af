#pragma once
// The D3DX texture helpers the renderer calls besides creation from files: a texture made through
// the device, box-filtered mip levels, and saving a texture as a DDS file.
#include "Shared/DirectXCompat/dx8/ID3DXBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DDevice8.h"
#include "Shared/DirectXCompat/dx8/IDirect3DTexture8.h"

namespace Tovik {

// The device's CreateTexture (D3DX_DEFAULT levels: a full chain).
Windows::HRESULT D3DXCreateTexture(Windows::IDirect3DDevice8 *device, Windows::UINT width, Windows::UINT height,
                                   Windows::UINT mipLevels, Windows::DWORD usage, D3DFORMAT format, Windows::UINT pool,
                                   Windows::IDirect3DTexture8 **texture);
// Remakes every level after the source level from the one before it, each pixel the average of the
// 2 x 2 pixels above it (the box filter, whatever filter is asked for). -2020 for a texture without
// levels of its own.
Windows::HRESULT D3DXFilterTexture(Windows::IDirect3DBaseTexture8 *texture, const void *palette,
                                   Windows::UINT sourceLevel, Windows::DWORD filter);
// Writes the texture as a DDS file (the only format offered). -2020 for another format or a failed write.
Windows::HRESULT D3DXSaveTextureToFile(const char *path, Windows::UINT fileFormat,
                                       Windows::IDirect3DBaseTexture8 *texture, const void *palette);
// The same file's bytes in a new buffer, which the in-memory texture loader reads back.
Windows::HRESULT D3DXSaveTextureToFileInMemory(Windows::ID3DXBuffer **buffer, Windows::UINT fileFormat,
                                               Windows::IDirect3DBaseTexture8 *texture, const void *palette);

} // namespace Tovik

// The published D3DX functions, where the engine finds the others.
namespace Windows {
using Tovik::D3DXCreateTexture;
using Tovik::D3DXFilterTexture;
using Tovik::D3DXSaveTextureToFile;
using Tovik::D3DXSaveTextureToFileInMemory;
} // namespace Windows
