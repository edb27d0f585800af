#pragma once
// The D3DX entry points of shaders and vertex formats. A shader source that names a file under
// "vtx_programs/" is replaced by that file's text (an ARB program); any other source passes through.
#include "Shared/DirectXCompat/dx8/ID3DXBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DDevice8.h"

namespace Windows {

// The compiled shader is the program text with a terminating NUL; no constant table is made.
HRESULT D3DXAssembleShader(const void *source, UINT sourceLength, DWORD flags, ID3DXBuffer **constants,
                           ID3DXBuffer **compiledShader, ID3DXBuffer **errors);
UINT D3DXGetFVFVertexSize(DWORD fvf);
HRESULT D3DXCreateTexture(IDirect3DDevice8 *device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8 **texture);

} // namespace Windows
