/*
 * Holds the plain vocabulary of the emulated device: integer aliases, numbers and structs, with
 * nothing that runs. The enumerations are aliases of integers, so the compiler cannot tell a
 * format from a render state, and swapped arguments still compile. Render states and texture-stage
 * states are selectors paired with a 32-bit value, and the filter, culling, comparison, operation
 * and argument constants are such values. Numbers and field orders are the interface itself, so
 * new entries must take the Direct3D 8 values. The assertions at the end check three of the record
 * sizes when the header is compiled.
 */
#pragma once
// The Direct3D 8 value types, records and constants of the device and the Direct3D object, with
// their published 32-bit layouts.
#include "Shared/DirectXCompat/core/D3DValueTypes.h"
#include "Shared/WindowsCompat/GUID.h"
#include "Shared/WindowsCompat/WinTypes.h"

using D3DCOLOR = Windows::DWORD;
using D3DFORMAT = Windows::UINT;
using D3DDEVTYPE = Windows::UINT;
using D3DRESOURCETYPE = Windows::UINT;
using D3DTRANSFORMSTATETYPE = Windows::UINT;
using D3DRENDERSTATETYPE = Windows::UINT;
using D3DTEXTURESTAGESTATETYPE = Windows::UINT;

// The value 2 between these belongs to Direct3D's reference device, so the numbers are not
// consecutive.
constexpr D3DDEVTYPE D3DDEVTYPE_HAL = 1;
constexpr D3DDEVTYPE D3DDEVTYPE_SW = 3;

// Channel letters run from the highest bits of the pixel word to the lowest. An A8R8G8B8 pixel of
// 0xFF102030 has alpha FF, red 10, green 20 and blue 30, and lies in little-endian memory as 30 20
// 10 FF.
constexpr D3DFORMAT D3DFMT_R8G8B8 = 20;
constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
// Same layout as A8R8G8B8, but the top byte carries no alpha and must not be read as such.
constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
constexpr D3DFORMAT D3DFMT_R5G6B5 = 23;
constexpr D3DFORMAT D3DFMT_X1R5G5B5 = 24;
constexpr D3DFORMAT D3DFMT_A1R5G5B5 = 25;
constexpr D3DFORMAT D3DFMT_A4R4G4B4 = 26;
constexpr D3DFORMAT D3DFMT_A8 = 28;
constexpr D3DFORMAT D3DFMT_V8U8 = 60;
constexpr D3DFORMAT D3DFMT_X8L8V8U8 = 62;
// Depth takes 24 bits and stencil 8 in one word; D16 below has no stencil bits, so stencil work
// needs this format.
constexpr D3DFORMAT D3DFMT_D24S8 = 75;
constexpr D3DFORMAT D3DFMT_D16 = 80;
// The format number is the four characters D, X, T, 1 (44 58 54 31) read as a little-endian word.
// A DDS header's four-character code can therefore be compared with it directly, with no
// translation table.
constexpr D3DFORMAT D3DFMT_DXT1 = 0x31545844;

constexpr D3DRESOURCETYPE D3DRTYPE_SURFACE = 1;
constexpr D3DRESOURCETYPE D3DRTYPE_TEXTURE = 3;
constexpr D3DRESOURCETYPE D3DRTYPE_CUBETEXTURE = 5;

constexpr Windows::DWORD D3DUSAGE_DEPTHSTENCIL = 2;
constexpr Windows::DWORD D3DUSAGE_DYNAMIC = 0x200;

// Separate bits to be combined: 1 | 2 | 4 = 7 clears colour, depth and stencil together.
constexpr Windows::DWORD D3DCLEAR_TARGET = 1;
constexpr Windows::DWORD D3DCLEAR_ZBUFFER = 2;
constexpr Windows::DWORD D3DCLEAR_STENCIL = 4;

// Single bits within the device creation flags, of which one vertex-processing mode is chosen; the
// flags word may carry other bits too, so test with a mask, not by equality.
constexpr Windows::DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr Windows::DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr Windows::DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

constexpr Windows::UINT D3DPRESENT_INTERVAL_ONE = 1;

constexpr Windows::UINT D3D_SDK_VERSION = 220;

constexpr D3DTRANSFORMSTATETYPE D3DTS_VIEW = 2;
constexpr D3DTRANSFORMSTATETYPE D3DTS_PROJECTION = 3;
// Stage n uses 16 + n, so stage 3's texture matrix is transform 19.
constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE0 = 16;
// The world matrix sits far above the others: a table indexed directly by transform number would
// need at least 257 entries to reach it.
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLD = 256;

// Render states.
constexpr D3DRENDERSTATETYPE D3DRS_ZENABLE = 7;
constexpr D3DRENDERSTATETYPE D3DRS_FILLMODE = 8;
constexpr D3DRENDERSTATETYPE D3DRS_SHADEMODE = 9;
constexpr D3DRENDERSTATETYPE D3DRS_ZWRITEENABLE = 14;
constexpr D3DRENDERSTATETYPE D3DRS_ALPHATESTENABLE = 15;
constexpr D3DRENDERSTATETYPE D3DRS_SRCBLEND = 19;
constexpr D3DRENDERSTATETYPE D3DRS_DESTBLEND = 20;
constexpr D3DRENDERSTATETYPE D3DRS_CULLMODE = 22;
constexpr D3DRENDERSTATETYPE D3DRS_ZFUNC = 23;
// Compared with an 8-bit alpha, so the useful range is 0 to 255, not 0.0 to 1.0.
constexpr D3DRENDERSTATETYPE D3DRS_ALPHAREF = 24;
constexpr D3DRENDERSTATETYPE D3DRS_ALPHAFUNC = 25;
constexpr D3DRENDERSTATETYPE D3DRS_ALPHABLENDENABLE = 27;
constexpr D3DRENDERSTATETYPE D3DRS_FOGENABLE = 28;
constexpr D3DRENDERSTATETYPE D3DRS_SPECULARENABLE = 29;
constexpr D3DRENDERSTATETYPE D3DRS_FOGCOLOR = 34;
// Fog distances are floats handed over as the bits of a 32-bit word: 1.0f is passed as 0x3F800000,
// and an integer 1 would mean a tiny fraction. The point size below works the same way.
constexpr D3DRENDERSTATETYPE D3DRS_FOGSTART = 36;
constexpr D3DRENDERSTATETYPE D3DRS_FOGEND = 37;
constexpr D3DRENDERSTATETYPE D3DRS_STENCILENABLE = 52;
constexpr D3DRENDERSTATETYPE D3DRS_STENCILFAIL = 53;
constexpr D3DRENDERSTATETYPE D3DRS_STENCILZFAIL = 54;
constexpr D3DRENDERSTATETYPE D3DRS_STENCILPASS = 55;
constexpr D3DRENDERSTATETYPE D3DRS_STENCILFUNC = 56;
constexpr D3DRENDERSTATETYPE D3DRS_STENCILREF = 57;
// Applied to both the reference and the stored stencil value before they are compared; the write
// mask that follows limits only which bits are stored.
constexpr D3DRENDERSTATETYPE D3DRS_STENCILMASK = 58;
constexpr D3DRENDERSTATETYPE D3DRS_STENCILWRITEMASK = 59;
// The constant colour that a texture stage reads through D3DTA_TFACTOR.
constexpr D3DRENDERSTATETYPE D3DRS_TEXTUREFACTOR = 60;
constexpr D3DRENDERSTATETYPE D3DRS_CLIPPING = 136;
constexpr D3DRENDERSTATETYPE D3DRS_LIGHTING = 137;
constexpr D3DRENDERSTATETYPE D3DRS_AMBIENT = 139;
constexpr D3DRENDERSTATETYPE D3DRS_FOGVERTEXMODE = 140;
constexpr D3DRENDERSTATETYPE D3DRS_COLORVERTEX = 141;
constexpr D3DRENDERSTATETYPE D3DRS_NORMALIZENORMALS = 143;
constexpr D3DRENDERSTATETYPE D3DRS_DIFFUSEMATERIALSOURCE = 145;
constexpr D3DRENDERSTATETYPE D3DRS_SPECULARMATERIALSOURCE = 146;
constexpr D3DRENDERSTATETYPE D3DRS_AMBIENTMATERIALSOURCE = 147;
constexpr D3DRENDERSTATETYPE D3DRS_EMISSIVEMATERIALSOURCE = 148;
constexpr D3DRENDERSTATETYPE D3DRS_POINTSIZE = 154;
// A mask of channels: red 1, green 2, blue 4, alpha 8, so 15 writes all four and 7 leaves the
// target's alpha untouched.
constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE = 168;
// Still within kLastRenderState; a state added with a number above 172 needs that limit raised as
// well.
constexpr D3DRENDERSTATETYPE D3DRS_BLENDOP = 171;
// The highest render state the device keeps.
constexpr D3DRENDERSTATETYPE kLastRenderState = 172;

// Texture-stage states.
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLOROP = 1;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG1 = 2;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG2 = 3;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAOP = 4;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG1 = 5;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG2 = 6;
// The four matrix entries, like the mipmap bias and the luminance scale and offset further down,
// are floats passed as raw bits in the 32-bit state value.
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT00 = 7;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT01 = 8;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT10 = 9;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT11 = 10;
// The low 16 bits pick the coordinate set and the high bits ask for generated coordinates, so mask
// the value before using it as an index.
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_TEXCOORDINDEX = 11;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ADDRESSU = 13;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ADDRESSV = 14;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MAGFILTER = 16;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MINFILTER = 17;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MIPFILTER = 18;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MIPMAPLODBIAS = 19;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVLSCALE = 22;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVLOFFSET = 23;

// Texture filters and addressing.
constexpr Windows::DWORD D3DTEXF_NONE = 0;
constexpr Windows::DWORD D3DTEXF_POINT = 1;
constexpr Windows::DWORD D3DTEXF_LINEAR = 2;
constexpr Windows::DWORD D3DTEXF_ANISOTROPIC = 3;
constexpr Windows::DWORD D3DTADDRESS_WRAP = 1;
constexpr Windows::DWORD D3DTADDRESS_CLAMP = 3;

// Culling and depth comparison.
constexpr Windows::DWORD D3DCULL_NONE = 1;
constexpr Windows::DWORD D3DCULL_CW = 2;
constexpr Windows::DWORD D3DCULL_CCW = 3;
constexpr Windows::DWORD D3DCMP_LESSEQUAL = 4;

// Texture-stage operations.
constexpr Windows::DWORD D3DTOP_DISABLE = 1;
constexpr Windows::DWORD D3DTOP_SELECTARG1 = 2;
constexpr Windows::DWORD D3DTOP_SELECTARG2 = 3;
constexpr Windows::DWORD D3DTOP_MODULATE = 4;
// Doubles the product and clamps it at 1: 0.5 x 0.75 gives 0.75, while 0.8 x 0.8 gives 1.
constexpr Windows::DWORD D3DTOP_MODULATE2X = 5;
constexpr Windows::DWORD D3DTOP_ADD = 7;
// Adds with a bias of one half, so an argument can also darken: 0.75 + 0.25 - 0.5 = 0.5.
constexpr Windows::DWORD D3DTOP_ADDSIGNED = 8;
constexpr Windows::DWORD D3DTOP_MODULATEALPHA_ADDCOLOR = 9;
constexpr Windows::DWORD D3DTOP_BLENDTEXTUREALPHA = 13;
constexpr Windows::DWORD D3DTOP_BUMPENVMAP = 22;
constexpr Windows::DWORD D3DTOP_BUMPENVMAPLUMINANCE = 23;
constexpr Windows::DWORD D3DTOP_DOTPRODUCT3 = 24;

// Texture-stage arguments.
constexpr Windows::DWORD D3DTA_DIFFUSE = 0;
// The result of the previous stage; in stage 0, which has none, it means the diffuse colour.
constexpr Windows::DWORD D3DTA_CURRENT = 1;
constexpr Windows::DWORD D3DTA_TEXTURE = 2;
constexpr Windows::DWORD D3DTA_TFACTOR = 3;
constexpr Windows::DWORD D3DTA_SPECULAR = 4;

// The right and bottom edges are exclusive: x1 = 10 and x2 = 30 cover 20 columns, 10 to 29.
struct D3DRECT {
    Windows::LONG x1;
    Windows::LONG y1;
    Windows::LONG x2;
    Windows::LONG y2;
};

struct D3DPRESENT_PARAMETERS {
    Windows::UINT BackBufferWidth;
    Windows::UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    Windows::UINT BackBufferCount;
    Windows::UINT MultiSampleType;
    Windows::UINT SwapEffect;
    Windows::HWND hDeviceWindow;
    Windows::BOOL Windowed;
    Windows::BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    Windows::DWORD Flags;
    Windows::UINT FullScreen_RefreshRateInHz;
    Windows::UINT FullScreen_PresentationInterval;
};

// All four members are the same integer type, and the refresh rate comes before the format. A
// brace initialiser in the wrong order would compile.
struct D3DDISPLAYMODE {
    Windows::UINT Width;
    Windows::UINT Height;
    Windows::UINT RefreshRate;
    D3DFORMAT Format;
};

// The driver version is two words so the record keeps its 4-byte alignment and 1068 bytes.
struct D3DADAPTER_IDENTIFIER8 {
    char Driver[512];
    char Description[512];
    Windows::DWORD DriverVersionLowPart;
    Windows::DWORD DriverVersionHighPart;
    Windows::DWORD VendorId;
    Windows::DWORD DeviceId;
    Windows::DWORD SubSysId;
    Windows::DWORD Revision;
    Windows::GUID DeviceIdentifier;
    Windows::DWORD WHQLLevel;
};

// Callers read this by field position, so the floats among the integers must keep their places.
struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    Windows::UINT AdapterOrdinal;
    Windows::DWORD Caps;
    Windows::DWORD Caps2;
    Windows::DWORD Caps3;
    Windows::DWORD PresentationIntervals;
    Windows::DWORD CursorCaps;
    Windows::DWORD DevCaps;
    Windows::DWORD PrimitiveMiscCaps;
    Windows::DWORD RasterCaps;
    Windows::DWORD ZCmpCaps;
    Windows::DWORD SrcBlendCaps;
    Windows::DWORD DestBlendCaps;
    Windows::DWORD AlphaCmpCaps;
    Windows::DWORD ShadeCaps;
    Windows::DWORD TextureCaps;
    Windows::DWORD TextureFilterCaps;
    Windows::DWORD CubeTextureFilterCaps;
    Windows::DWORD VolumeTextureFilterCaps;
    Windows::DWORD TextureAddressCaps;
    Windows::DWORD VolumeTextureAddressCaps;
    Windows::DWORD LineCaps;
    Windows::DWORD MaxTextureWidth;
    Windows::DWORD MaxTextureHeight;
    Windows::DWORD MaxVolumeExtent;
    Windows::DWORD MaxTextureRepeat;
    Windows::DWORD MaxTextureAspectRatio;
    Windows::DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    Windows::DWORD StencilCaps;
    Windows::DWORD FVFCaps;
    Windows::DWORD TextureOpCaps;
    Windows::DWORD MaxTextureBlendStages;
    Windows::DWORD MaxSimultaneousTextures;
    Windows::DWORD VertexProcessingCaps;
    Windows::DWORD MaxActiveLights;
    Windows::DWORD MaxUserClipPlanes;
    Windows::DWORD MaxVertexBlendMatrices;
    Windows::DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    Windows::DWORD MaxPrimitiveCount;
    Windows::DWORD MaxVertexIndex;
    Windows::DWORD MaxStreams;
    Windows::DWORD MaxStreamStride;
    Windows::DWORD VertexShaderVersion;
    Windows::DWORD MaxVertexShaderConst;
    Windows::DWORD PixelShaderVersion;
    float MaxPixelShaderValue;
};

// 2 x 512 characters, six words of 4, a 16-byte GUID and a last word: 1024 + 24 + 16 + 4 = 1068.
static_assert(sizeof(D3DADAPTER_IDENTIFIER8) == 1068);
// 53 members of 4 bytes each. This catches an added or dropped field, but not two fields that
// changed places.
static_assert(sizeof(D3DCAPS8) == 212);
static_assert(sizeof(D3DDISPLAYMODE) == 16);
