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

} // namespace Windows

namespace Tovik {

// A program text holding "loadShaderName:" followed by a name: the named file's text (under the
// resource folder, never outside it) with a terminating NUL, which the caller frees with free();
// null when the text has no such directive or the file cannot be read.
char *LoadShaderName(const char *text);

} // namespace Tovik
