// The Direct3D object: identifier, format checks, modes and capabilities.
#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/Elements/PlistPrefs.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/OpenGLContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Asks a Direct3D object about its identifier, formats, displays, modes and capabilities, with
// preferences in a sandbox and the log captured. The fixture turns logging on before it makes the
// object, because some tests read the last log line. A test that needs another preference rewrites
// the defaults and loads them again before its next question. Where an answer depends on the
// display, the test asks the display or an offscreen context itself, and without one it expects
// the fallback or ends early.
class Direct3D : public ::testing::Test {
protected:
    Direct3D() {
        UseDefaults("");
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
    }
    // Logging stays on at every level.
    static void UseDefaults(const std::string &sections) {
        // The file is written whole each time, so the logging section has to go in again with
        // every change; a preference left out of the sections is gone after the load.
        PrefsSandbox::WriteDefaults(PrefsSandbox::Section("logging", {{"default", "1"}}) + sections);
        PlistPrefs::Get().LoadDefaults("defaults.plist");
    }
    ~Direct3D() override {
        d3d->Release();
        // What the probe found out belongs to the test.
        Tovik::IDirect3DImp::CubeMapsAvailable = false;
    }

    // Members are built in this order and destroyed in reverse, so the sandbox is there before the
    // log capture and the constructor's defaults, and outlives both.
    PrefsSandbox sandbox;
    LogCapture log;
    IDirect3D8 *d3d = nullptr;
};

// Gives the renderer's name from a fresh offscreen context, or an empty string if none can be
// made, which the tests take as having no display. The restorer is declared after the context and
// so destroyed before it: the earlier context is current again by the time this one goes away.
std::string RendererOfANewContext() {
    std::unique_ptr<Cocoa::OpenGLContext> context = Cocoa::OpenGLContext::CreateOffscreen();
    if (!context)
        return "";
    GLContextRestorer restore;
    MakeGLContextCurrent(GLContextRef(context.get()));
    const char *renderer = reinterpret_cast<const char *>(gGL.GetString(GL_RENDERER));
    return renderer ? renderer : "";
}

} // namespace

TEST_F(Direct3D, TheIdentifierIsTheTemplateWithTheRenderersName) {
    // These offsets are fixed by Direct3D's published structure. WHQLLevel at 1064 plus its 4
    // bytes ends at 1068, with no padding; a member that needs 8-byte alignment would normally
    // round the size up to 1072, so the driver version has to stay as two 32-bit halves.
    static_assert(sizeof(D3DADAPTER_IDENTIFIER8) == 1068);
    static_assert(offsetof(D3DADAPTER_IDENTIFIER8, DriverVersionLowPart) == 1024);
    static_assert(offsetof(D3DADAPTER_IDENTIFIER8, WHQLLevel) == 1064);
    D3DADAPTER_IDENTIFIER8 identifier;
    // The 0xAB bytes stand in for an uncleared structure. The zeros checked behind the driver name
    // and in the GUID must therefore come from the call.
    std::memset(&identifier, 0xAB, sizeof(identifier));
    EXPECT_EQ(d3d->GetAdapterIdentifier(0, 0, &identifier), 0);
    EXPECT_STREQ(identifier.Driver, "Tovik Default");
    for (size_t i = std::strlen("Tovik Default"); i < sizeof(identifier.Driver); ++i)
        ASSERT_EQ(identifier.Driver[i], 0) << i;
    EXPECT_EQ(identifier.DriverVersionLowPart, 1u);
    EXPECT_EQ(identifier.DriverVersionHighPart, 0u);
    EXPECT_EQ(identifier.VendorId, 1u);
    EXPECT_EQ(identifier.DeviceId, 1u);
    EXPECT_EQ(identifier.SubSysId, 1u);
    EXPECT_EQ(identifier.Revision, 1u);
    EXPECT_EQ(identifier.WHQLLevel, 1u);
    const unsigned char *guid = reinterpret_cast<const unsigned char *>(&identifier.DeviceIdentifier);
    for (size_t i = 0; i < sizeof(identifier.DeviceIdentifier); ++i)
        EXPECT_EQ(guid[i], 0);
    const std::string renderer = RendererOfANewContext();
    EXPECT_EQ(std::string(identifier.Description), renderer.empty() ? "Builtin adapter" : renderer);
}

TEST_F(Direct3D, DeviceTypesAndFormats) {
    // Display format and windowed flag stay the same, so the back-buffer format decides: the one
    // with alpha is refused, and the two without it pass, even the 16-bit one on a 32-bit display.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1), -2020);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1), 0);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, 1), 0);
    // The answer hangs on format, usage and type together: DXT1 is refused as a texture but
    // accepted as a surface, and of the two depth formats just D24S8 passes. In the last row the
    // type is what fails, because A8R8G8B8 is a common format.
    const struct {
        Windows::DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        Windows::HRESULT result;
    } cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, -2020},     {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, 0},
        {0, D3DRTYPE_TEXTURE, D3DFMT_X8L8V8U8, 0},     {0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, -2020},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, -2020},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, 0},
        {0, D3DRTYPE_SURFACE, D3DFMT_DXT1, 0},         {0, 4, D3DFMT_A8R8G8B8, -2020},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.result)
            << c.type << " " << c.format;
}

TEST_F(Direct3D, CubeMapsForcedOffByThePreference) {
    const GLContextRef before = GetCurrentGLContext();
    UseDefaults(PrefsSandbox::Section("debug", {{"CubeMapTextures", "0"}}));
    // Starts as true so that the false seen after the call shows that the check wrote it.
    Tovik::IDirect3DImp::CubeMapsAvailable = true;
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8),
              -2020);
    EXPECT_FALSE(Tovik::IDirect3DImp::CubeMapsAvailable);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), "INFO [IDirect3DImp] Cube maps forced to no good");
    EXPECT_EQ(GetCurrentGLContext(), before) << "no context was made";

    // The preference is read again at the check, so the same object changes its answer after the
    // load. A value of 1 has to be enough by itself, as this test also runs without a display.
    UseDefaults(PrefsSandbox::Section("debug", {{"CubeMapTextures", "1"}}));
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8), 0);
    EXPECT_TRUE(Tovik::IDirect3DImp::CubeMapsAvailable);
}

TEST_F(Direct3D, CubeMapsProbedOnTheDisplay) {
    if (RendererOfANewContext().empty())
        GTEST_SKIP() << "no display";
    // No CubeMapTextures preference is set here, so the answer has to come from a probe of the
    // display's GL.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8), 0);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), "INFO [IDirect3DImp] Cube maps are available");
}

TEST_F(Direct3D, EveryListedDisplayIsTheAdapterOfItsIndexAndAnyOtherTheFirst) {
    auto *imp = static_cast<Tovik::IDirect3DImp *>(d3d);
    uint32_t displays[16];
    const int32_t count = Cocoa::Display::ActiveDisplays(displays, 16);
    // Adapter 0 is also the answer for a display that is not listed, so a result of 0 does not
    // prove that the display was found.
    EXPECT_EQ(imp->AdapterForDisplay(0), 0u);
    EXPECT_EQ(imp->AdapterForDisplay(12345), 0u) << "not listed";
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(imp->AdapterForDisplay(displays[i]), Windows::UINT(i));
    // The display count is signed and the adapter count is not: a negative count has to become 0
    // first, or -1 would turn into 4294967295 adapters.
    EXPECT_EQ(d3d->GetAdapterCount(), Windows::UINT(count < 0 ? 0 : count));

    // On the server of two screens that tools/test/on-own-display.sh starts (1280 x 1024, then
    // 800 x 600), the second screen is the second adapter, with the second screen's mode; an
    // adapter past the count is the first screen.
    const char *screens = std::getenv("ENGINE_TEST_SCREENS");
    if (!screens || std::string(screens) != "2")
        return;
    ASSERT_EQ(count, 2) << "two screens, two displays";
    EXPECT_EQ(imp->AdapterForDisplay(displays[1]), 1u);
    const struct {
        Windows::UINT adapter, width, height;
    } modes[] = {{0, 1280, 1024}, {imp->AdapterForDisplay(displays[1]), 800, 600}, {2, 1280, 1024}};
    for (const auto &m : modes) {
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(d3d->GetAdapterDisplayMode(m.adapter, &mode), 0) << m.adapter;
        EXPECT_EQ(mode.Width, m.width) << m.adapter;
        EXPECT_EQ(mode.Height, m.height) << m.adapter;
    }
}

TEST_F(Direct3D, DisplayModes) {
    D3DDISPLAYMODE mode{};
    const struct {
        int32_t bits;
        D3DFORMAT format;
        Windows::HRESULT result;
    } cases[] = {{32, D3DFMT_X8R8G8B8, 0}, {16, D3DFMT_X1R5G5B5, 0}, {8, D3DFMT_A8, 0}, {24, 0, -2020}, {0, 0, -2020}};
    // The colour depth alone picks the format. A depth without one fails and must still write 0:
    // the 24-bit row comes after one that left D3DFMT_A8 in the same structure. Size and refresh
    // rate are filled in on failure too, so they are checked in each row.
    for (const auto &c : cases) {
        EXPECT_EQ(Tovik::IDirect3DImp::ConvertDisplayMode(1024, 768, 60, c.bits, &mode), c.result) << c.bits;
        EXPECT_EQ(mode.Format, c.format);
        EXPECT_EQ(mode.Width, 1024u);
        EXPECT_EQ(mode.RefreshRate, 60u);
    }
    const Windows::UINT count = d3d->GetAdapterModeCount(0);
    // Indexes run from 0 to count - 1, so count is the first one refused; with an empty list that
    // is index 0.
    EXPECT_EQ(d3d->EnumAdapterModes(0, count, &mode), -2020) << "past the list";
    if (d3d->GetAdapterCount() == 0)
        return;
    // The display's 24-bit modes count as 32-bit ones.
    ASSERT_GT(count, 0u);
    EXPECT_EQ(d3d->EnumAdapterModes(0, 0, &mode), 0);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(0, &mode), 0);
    EXPECT_GT(mode.Width, 0u);
}

TEST_F(Direct3D, Capabilities) {
    D3DCAPS8 caps;
    // Filled with 0xAB so that the texture width of 0 below shows the call clearing the structure
    // before it fills it in.
    std::memset(&caps, 0xAB, sizeof(caps));
    const Windows::HRESULT result = d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    EXPECT_EQ(caps.TextureCaps, 0x4027u);
    EXPECT_EQ(caps.SrcBlendCaps, 0x12u);
    EXPECT_EQ(caps.DestBlendCaps, 0x22u);
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.MaxTextureWidth, 0u) << "fields not listed stay 0";
    if (RendererOfANewContext().empty()) {
        // Without a context the call fails but still fills in what needs no GL. The DevCaps bit
        // 0x100000 that a display adds is then absent, and the shader version and texture count
        // stay 0.
        EXPECT_EQ(result, -2020);
        EXPECT_EQ(caps.DevCaps, 0x14000u);
        EXPECT_EQ(caps.VertexShaderVersion, 0u);
        EXPECT_EQ(caps.MaxSimultaneousTextures, 0u);
        return;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(caps.DevCaps, 0x114000u);
    // The high word marks the kind of shader and the low word its version: 0x0101 is vertex shader
    // 1.1 and 0x0200 below is pixel shader 2.0.
    EXPECT_EQ(caps.VertexShaderVersion, 0xFFFE0101u);
    EXPECT_EQ(caps.PixelShaderVersion, 0xFFFF0200u);
    EXPECT_GE(caps.MaxSimultaneousTextures, 2u);
    EXPECT_LE(caps.MaxSimultaneousTextures, 8u);
    EXPECT_EQ(caps.TextureOpCaps, 0x800040u) << "the display's GL has dot3 and add";
    EXPECT_GT(caps.MaxUserClipPlanes, 0u);

    UseDefaults(PrefsSandbox::Section("debug", {{"MaxSimultaneousTextures", "12"}}));
    d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    // The preference replaces the probed number and is not held to the limit of 8 checked above.
    EXPECT_EQ(caps.MaxSimultaneousTextures, 12u);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), "INFO [IDirect3DImp] MaxSimultaneousTextures:12");
}
