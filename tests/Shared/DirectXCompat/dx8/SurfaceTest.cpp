// Surfaces of the device: locking, their program-name blocks, whole-surface copies with scaling
// and format conversion, CopyRects, the back buffer and the cursor.
#include "Shared/DirectXCompat/dx8/IDirect3DSurfaceImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DTexture8.h"
#include "Shared/DirectXCompat/dx8/PixelConversion.h"
#include "tests/Shared/DirectXCompat/dx8/DeviceFixture.h"

#include <cstdlib>
#include <cstring>

using SurfaceTest = DeviceFixture;

namespace {

// The caller gets one reference and releases it. A failed creation is recorded as a test failure
// but does not stop the test.
Tovik::IDirect3DSurfaceImp *MakeImage(Tovik::IDirect3DDeviceImp *device, uint32_t width, uint32_t height,
                                      D3DFORMAT format) {
    Windows::IDirect3DSurface8 *surface = nullptr;
    EXPECT_EQ(device->CreateImageSurface(width, height, format, &surface), 0);
    return static_cast<Tovik::IDirect3DSurfaceImp *>(surface);
}

// Works for formats of four bytes a pixel, as the offset is y * Pitch + x * 4. Rows are stepped by
// the pitch because they may be padded. Coordinates are not checked.
uint32_t PixelAt(Windows::IDirect3DSurface8 *surface, uint32_t x, uint32_t y) {
    D3DLOCKED_RECT locked{};
    surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    uint32_t value;
    std::memcpy(&value, static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    surface->UnlockRect();
    return value;
}

// The colour comes from a plain function pointer, so a lambda passed here can't capture anything.
// Pixels are four bytes wide, and the padding behind a row is left alone. A failed lock ends this
// function but not the test that called it.
void Fill(Windows::IDirect3DSurface8 *surface, uint32_t (*colour)(uint32_t x, uint32_t y)) {
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), 0);
    for (uint32_t y = 0; y < desc.Height; ++y)
        for (uint32_t x = 0; x < desc.Width; ++x) {
            const uint32_t value = colour(x, y);
            std::memcpy(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch + x * 4, &value, 4);
        }
    surface->UnlockRect();
}

// Red grows by 30 with x, green by 30 with y, blue by 15 with both, so a pixel fetched from the
// wrong place shows. In an 8 by 8 surface no channel passes 210, so none spills into its
// neighbour. Gradient(7, 5) is 0xFFD296B4.
uint32_t Gradient(uint32_t x, uint32_t y) {
    return 0xFF000000u | (x * 30) << 16 | (y * 30) << 8 | ((x + y) * 15);
}

} // namespace

TEST_F(SurfaceTest, AnImageSurfaceIsLockedWithARowPitchOfSixteenByteMultiples) {
    Tovik::IDirect3DSurfaceImp *surface = MakeImage(device, 10, 10, D3DFMT_A8R8G8B8);
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    // Ten pixels of four bytes are 40, rounded up to 48; ten such rows make 480.
    EXPECT_EQ(desc.Size, 480u);
    D3DLOCKED_RECT whole{}, part{};
    ASSERT_EQ(surface->LockRect(&whole, nullptr, 0), 0);
    EXPECT_EQ(whole.Pitch, 48);
    const Windows::RECT rect{2, 3, 6, 8};
    ASSERT_EQ(surface->LockRect(&part, &rect, 0), 0);
    // Three rows of 48 plus two pixels of 4 give 152. Both locks are held at once, so the two
    // pointers refer to the same pixels.
    EXPECT_EQ(static_cast<uint8_t *>(part.pBits) - static_cast<uint8_t *>(whole.pBits), 152);
    // A rectangle reaching past the surface is refused rather than pointing outside its pixels.
    const Windows::RECT outside{8, 8, 12, 9};
    EXPECT_EQ(surface->LockRect(&part, &outside, 0), -2020);
    // Two unlocks for the two locks that succeeded; the refused one needs none.
    surface->UnlockRect();
    surface->UnlockRect();

    // The next surface has the next block of twenty vertex-program names.
    Tovik::IDirect3DSurfaceImp *next = MakeImage(device, 2, 2, D3DFMT_R5G6B5);
    EXPECT_EQ(next->ProgramNameBase(), surface->ProgramNameBase() + 20);
    EXPECT_EQ(next->BytesPerPixel(), 2u);
    EXPECT_FALSE(next->IsProgramLoaded(45));
    next->SetProgramLoaded(45, true);
    EXPECT_TRUE(next->IsProgramLoaded(45));
    next->Release();
    surface->Release();

    // A depth-stencil surface has no pixels to lock.
    Windows::IDirect3DSurface8 *depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, 0, &depth), 0);
    // Both fields start non-zero, so the zeros found below show that a refused lock clears them
    // and leaves no stale pointer for the caller.
    D3DLOCKED_RECT locked{1, &locked};
    EXPECT_EQ(depth->LockRect(&locked, nullptr, 0), -2020);
    EXPECT_EQ(locked.Pitch, 0);
    EXPECT_EQ(locked.pBits, nullptr);
    depth->Release();
}

TEST_F(SurfaceTest, LoadSurfaceFromSurfaceWithoutRectanglesScalesTheWholeSurface) {
    Tovik::IDirect3DSurfaceImp *source = MakeImage(device, 4, 4, D3DFMT_A8R8G8B8);
    Tovik::IDirect3DSurfaceImp *dest = MakeImage(device, 8, 8, D3DFMT_X8R8G8B8);
    // Red and green carry the source coordinates, so a copied pixel tells where it came from. The
    // alpha of 0x80 is there to be lost: the target has no alpha and reads as 0xFF.
    Fill(source, [](uint32_t x, uint32_t y) { return 0x80000000u | (x << 16) | (y << 8) | 7u; });
    // Each source pixel fills a 2 by 2 square. The target pixel (5, 3), for instance, comes from
    // (2, 1) and reads 0xFF020107.
    ASSERT_EQ(Tovik::D3DXLoadSurfaceFromSurface(dest, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_NONE, 0), 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            ASSERT_EQ(PixelAt(dest, x, y), 0xFF000000u | (x / 2) << 16 | (y / 2) << 8 | 7u) << x << "," << y;
    // Rectangles copy only what they cover.
    const Windows::RECT from{0, 0, 1, 1}, to{6, 6, 8, 8};
    Fill(source, [](uint32_t, uint32_t) { return 0xFFABCDEFu; });
    // The target rectangle comes before the source one in the argument list. One source pixel is
    // stretched over the four target pixels from (6, 6) to (7, 7).
    ASSERT_EQ(Tovik::D3DXLoadSurfaceFromSurface(dest, nullptr, &to, source, nullptr, &from, 0, 0), 0);
    EXPECT_EQ(PixelAt(dest, 7, 7), 0xFFABCDEFu);
    // Just outside the target rectangle, so it keeps the value of the first copy: 5 / 2 is 2 in
    // both directions.
    EXPECT_EQ(PixelAt(dest, 5, 5), 0xFF020207u);
    // One pixel wider and higher than the 4 by 4 source; the call refuses it and does not clip it.
    const Windows::RECT tooBig{0, 0, 5, 5};
    EXPECT_EQ(Tovik::D3DXLoadSurfaceFromSurface(dest, nullptr, nullptr, source, nullptr, &tooBig, 0, 0), -2020);
    EXPECT_EQ(Tovik::D3DXLoadSurfaceFromSurface(dest, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), -2020);
    source->Release();
    dest->Release();
}

TEST_F(SurfaceTest, CopiesConvertBetweenTheFormatsTheRendererUses) {
    // Each colour goes from 32 bits into the format and back, so out is what survives. Parts the
    // format lacks come back as fixed values: A8 loses its colour to black, R5G6B5 its alpha to
    // 0xFF. In R5G6B5, red 0xF8 is stored as 31 and returns as 0xFF, while green 0x04 and blue
    // 0x08 are stored as 1 and return unchanged. A4R4G4B4 loses nothing here because both halves
    // of each byte are equal.
    struct Case {
        D3DFORMAT format;
        uint32_t in;
        uint32_t out;
    };
    // Grey levels keep their luminance, the bump formats their signed components (shown biased by 128).
    const Case cases[] = {
        {D3DFMT_A8L8, 0x7F404040u, 0x7F404040u},
        {D3DFMT_A8, 0x7F123456u, 0x7F000000u},
        {D3DFMT_V8U8, 0x12C03F99u, 0xFFC03FFFu},
        {D3DFMT_X8L8V8U8, 0x12C03F99u, 0xFFC03F99u},
        {D3DFMT_L6V5U5, 0x129C40FCu, 0xFF9C40FFu},
        {D3DFMT_A4R4G4B4, 0xFF11EE77u, 0xFF11EE77u},
        {D3DFMT_R5G6B5, 0x12F80408u, 0xFFFF0408u},
    };
    for (const Case &c : cases) {
        Tovik::IDirect3DSurfaceImp *source = MakeImage(device, 3, 2, D3DFMT_A8R8G8B8);
        Tovik::IDirect3DSurfaceImp *middle = MakeImage(device, 3, 2, c.format);
        Tovik::IDirect3DSurfaceImp *back = MakeImage(device, 3, 2, D3DFMT_A8R8G8B8);
        // Fill takes a function pointer, so the lambda can't capture the case; a static variable
        // can be read without a capture.
        static uint32_t sIn;
        sIn = c.in;
        Fill(source, [](uint32_t, uint32_t) { return sIn; });
        ASSERT_EQ(Tovik::D3DXLoadSurfaceFromSurface(middle, nullptr, nullptr, source, nullptr, nullptr, 0, 0), 0);
        ASSERT_EQ(Tovik::D3DXLoadSurfaceFromSurface(back, nullptr, nullptr, middle, nullptr, nullptr, 0, 0), 0);
        // The last pixel of the last row is compared, so a conversion that ignored the row padding
        // of either surface would be noticed.
        EXPECT_EQ(PixelAt(back, 2, 1), c.out) << "format " << c.format;
        source->Release();
        middle->Release();
        back->Release();
    }
}

TEST_F(SurfaceTest, DXTEncodeAndDecodeStayWithinTheBlockErrorBound) {
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        Tovik::IDirect3DSurfaceImp *source = MakeImage(device, 8, 8, D3DFMT_A8R8G8B8);
        Tovik::IDirect3DSurfaceImp *blocks = MakeImage(device, 8, 8, format);
        Tovik::IDirect3DSurfaceImp *back = MakeImage(device, 8, 8, D3DFMT_A8R8G8B8);
        D3DLOCKED_RECT locked{};
        blocks->LockRect(&locked, nullptr, 0);
        // Eight pixels are two blocks across. A DXT1 block takes 8 bytes, the others 16, so the
        // pitch is 16 or 32 and covers four pixel rows.
        EXPECT_EQ(locked.Pitch, format == D3DFMT_DXT1 ? 16 : 32) << "one row of blocks";
        blocks->UnlockRect();
        // Within each block the colours lie on one line, as the block's four shades do.
        Fill(source, [](uint32_t x, uint32_t y) { return 0x40000000u * (x % 4 < 2 ? 3 : 1) + 0x00111111u * (x + y); });
        ASSERT_EQ(Tovik::D3DXLoadSurfaceFromSurface(blocks, nullptr, nullptr, source, nullptr, nullptr, 0, 0), 0);
        ASSERT_EQ(Tovik::D3DXLoadSurfaceFromSurface(back, nullptr, nullptr, blocks, nullptr, nullptr, 0, 0), 0);
        int worst = 0;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                // The wanted value repeats the formula used to fill the source, and the two must
                // change together. The colour step of 0x11 reaches 238 at x + y = 14, so no
                // channel carries into the next.
                const uint32_t got = PixelAt(back, x, y),
                               want = 0x40000000u * (x % 4 < 2 ? 3 : 1) + 0x00111111u * (x + y);
                // For DXT1 just the three colour bytes are compared: it has at most one bit of
                // alpha and can't hold the levels 0xC0 and 0x40.
                for (int c = 0; c < (format == D3DFMT_DXT1 ? 24 : 32); c += 8)
                    worst = std::max(worst, std::abs(int((got >> c) & 0xFF) - int((want >> c) & 0xFF)));
            }
        // End points quantised to 5-6-5 bits and four shades (eight alphas for DXT5, sixteen for DXT3).
        EXPECT_LE(worst, 24) << "format " << format;
        source->Release();
        blocks->Release();
        back->Release();
    }
}

TEST_F(SurfaceTest, ThePlainDecoderFollowsTheBlockRules) {
    // DXT1 with c0 <= c1: three colours and transparent magenta at index 3.
    const uint8_t threeColours[8] = {0x00, 0x00, 0x1F, 0x00, 0xE4, 0, 0, 0};
    uint32_t pixels[16];
    // The end points are little-endian, so c0 is 0x0000 and c1 is 0x001F. Indices are two bits
    // each from the lowest up: 0xE4 gives 0, 1, 2, 3 to the first four pixels.
    Tovik::DecodeDXTBlock(D3DFMT_DXT1, threeColours, pixels);
    EXPECT_EQ(pixels[0], 0xFF000000u);
    EXPECT_EQ(pixels[1], 0xFF0000F8u) << "no bit replication: 31 << 3";
    // Index 2 is the mean of the end points in this mode: (0 + 248) / 2 is 124, or 0x7C.
    EXPECT_EQ(pixels[2], 0xFF00007Cu);
    EXPECT_EQ(pixels[3], 0x00FF00FFu);
    // DXT3 alphas are the four bits times 17.
    uint8_t explicitAlpha[16] = {0x10, 0xF0};
    // The low half of a byte belongs to the earlier pixel: 0x10 gives 0 then 1, and 0xF0 gives 0
    // then 15, which become 0, 17, 0 and 255.
    Tovik::DecodeDXTBlock(D3DFMT_DXT3, explicitAlpha, pixels);
    EXPECT_EQ(pixels[0] >> 24, 0u);
    EXPECT_EQ(pixels[1] >> 24, 17u);
    EXPECT_EQ(pixels[3] >> 24, 255u);
    // DXT5 with a0 <= a1: six shades, then 0 and 255.
    uint8_t interpolated[16] = {10, 200, 0x78, 0x0C};
    // Alpha indices take three bits each, lowest first, and may cross a byte. The bytes 0x78, 0x0C
    // read as 0x0C78 and yield 0, 7, 1, 6: the first end point, 255, the second end point and 0.
    Tovik::DecodeDXTBlock(D3DFMT_DXT5, interpolated, pixels);
    EXPECT_EQ(pixels[0] >> 24, 10u);
    EXPECT_EQ(pixels[1] >> 24, 255u);
    EXPECT_EQ(pixels[2] >> 24, 200u);
    EXPECT_EQ(pixels[3] >> 24, 0u);
}

TEST_F(SurfaceTest, CopyRectsCopiesRectanglesBetweenSurfacesOfOnePixelSize) {
    Tovik::IDirect3DSurfaceImp *source = MakeImage(device, 8, 8, D3DFMT_A8R8G8B8);
    Tovik::IDirect3DSurfaceImp *dest = MakeImage(device, 8, 8, D3DFMT_X8R8G8B8);
    Tovik::IDirect3DSurfaceImp *sixteen = MakeImage(device, 8, 8, D3DFMT_R5G6B5);
    Fill(source, Gradient);
    // CopyRects moves pixels without converting them, so four bytes against two is refused, while
    // A8R8G8B8 to X8R8G8B8 passes.
    EXPECT_EQ(device->CopyRects(source, nullptr, 0, sixteen, nullptr), -2020);
    EXPECT_EQ(device->CopyRects(nullptr, nullptr, 0, dest, nullptr), -2020);
    ASSERT_EQ(device->CopyRects(source, nullptr, 0, dest, nullptr), 0);
    EXPECT_EQ(PixelAt(dest, 7, 5), Gradient(7, 5));
    Fill(dest, [](uint32_t, uint32_t) { return 0u; });
    // The first rectangle is two pixels wide and one high and goes to (5, 0); the second is the
    // two bottom rows, which stay in place. Points and rectangles are paired by index.
    const Windows::RECT rects[] = {{1, 1, 3, 2}, {0, 6, 8, 8}};
    const Windows::POINT points[] = {{5, 0}, {0, 6}};
    ASSERT_EQ(device->CopyRects(source, rects, 2, dest, points), 0);
    EXPECT_EQ(PixelAt(dest, 5, 0), Gradient(1, 1));
    EXPECT_EQ(PixelAt(dest, 6, 0), Gradient(2, 1));
    // Right edges are exclusive: x runs over 1 and 2, landing on 5 and 6, so 7 keeps the zero
    // filled in before.
    EXPECT_EQ(PixelAt(dest, 7, 0), 0u);
    EXPECT_EQ(PixelAt(dest, 3, 7), Gradient(3, 7));
    EXPECT_EQ(PixelAt(dest, 3, 1), 0u);
    // A destination point that would write past the surface is refused.
    const Windows::POINT past[] = {{7, 0}};
    // Two pixels starting at x = 7 would end at 9 in a surface 8 wide.
    EXPECT_EQ(device->CopyRects(source, rects, 1, dest, past), -2020);
    source->Release();
    dest->Release();
    sixteen->Release();
}

TEST_F(SurfaceTest, TheBackBufferIsTheRenderTargetAndShowsWhatIsWrittenIntoIt) {
    Windows::IDirect3DSurface8 *back = nullptr, *target = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, &back), 0);
    ASSERT_EQ(device->GetRenderTarget(&target), 0);
    // Both calls return the same surface with a reference of its own, so it is released twice
    // below.
    EXPECT_EQ(back, target);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), 0);
    static_cast<uint32_t *>(locked.pBits)[0] = 0xFFFF0000u;
    // Cleared after the write, because it is the unlock that uploads the pixels and draws them.
    trace.Clear();
    EXPECT_EQ(back->UnlockRect(), 0);
    // One quad over the window whose first texture row is at the top.
    EXPECT_TRUE(trace.Has("glBegin(0x7)")) << trace.Joined();
    EXPECT_TRUE(trace.Has("glTexImage2D(0x84F5,0,32849,800,600,0,0x80E1,0x8367,ptr)")) << trace.Joined();
    const auto &calls = trace.Calls();
    const auto begin = std::find(calls.begin(), calls.end(), "glBegin(0x7)");
    // The following lines read the entries behind this one, so the test has to stop here if the
    // quad was not drawn.
    ASSERT_NE(begin, calls.end());
    EXPECT_EQ(*(begin + 1), "glTexCoord2f(0,0)");
    // Window y grows upwards in GL, so texture row 0 is placed at 599 in a window 600 high to
    // appear at the top.
    EXPECT_EQ(*(begin + 2), "glVertex3f(0,599,0.5)");
    back->Release();
    target->Release();

    // After a reset to a width whose rows are padded, the rows reach GL at their pitch.
    ResetTo(10, 6);
    // Both references to the old back buffer were given back before the reset, and the new one has
    // to be fetched again.
    ASSERT_EQ(device->GetBackBuffer(0, 0, &back), 0);
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), 0);
    EXPECT_EQ(locked.Pitch, 48);
    trace.Clear();
    EXPECT_EQ(back->UnlockRect(), 0);
    // The row length is counted in pixels: 48 bytes / 4 is 12, although the picture is 10 wide.
    // Without it GL would read the two padding pixels as picture and each row would start further
    // off. At 800 pixels, 3200 bytes, there is no padding.
    EXPECT_TRUE(trace.Has("glPixelStorei(0xCF2,12)")) << trace.Joined();
    EXPECT_TRUE(trace.Has("glTexImage2D(0x84F5,0,32849,10,6,0,0x80E1,0x8367,ptr)"));
    back->Release();
}

TEST_F(SurfaceTest, TheCursorIsMadeFromThirtyTwoBitSurfacesOnly) {
    Tovik::IDirect3DSurfaceImp *sixteen = MakeImage(device, 16, 16, D3DFMT_A1R5G5B5);
    // The format is checked even though the device has no window, so a wrong surface is refused
    // and logged here just as a null one is below.
    EXPECT_EQ(device->SetCursorProperties(0, 0, sixteen), -2020);
    EXPECT_TRUE(Logged("only support 4 byte ARGB right now"));
    EXPECT_EQ(device->SetCursorProperties(0, 0, nullptr), -2020);
    EXPECT_TRUE(Logged("data inconsistency"));
    Tovik::IDirect3DSurfaceImp *argb = MakeImage(device, 16, 16, D3DFMT_A8R8G8B8);
    EXPECT_EQ(device->SetCursorProperties(3, 4, argb), 0) << "without a window nothing is shown";
    sixteen->Release();
    argb->Release();
}

TEST_F(SurfaceTest, ASurfaceKeptPastItsTextureBelongsToNoTexture) {
    // Both usages run through the same steps, since the detaching must hold for plain and dynamic
    // textures alike.
    for (Windows::DWORD usage : {Windows::DWORD(0), D3DUSAGE_DYNAMIC}) {
        Windows::IDirect3DTexture8 *texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, usage, D3DFMT_A8R8G8B8, 0, &texture), 0);
        Windows::IDirect3DSurface8 *surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), 0);
        // The test gives up its texture while still holding the level's surface, whose own
        // reference must keep it alive.
        texture->Release();
        // A surface that kept the pointer would refer to a destroyed texture, and the lock below
        // would go through it.
        EXPECT_EQ(static_cast<Tovik::IDirect3DSurfaceImp *>(surface)->OwnerTexture(), nullptr) << usage;
        D3DLOCKED_RECT locked{};
        // Its pixels went with the texture; a lock makes pixels of its own.
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), 0);
        EXPECT_EQ(surface->UnlockRect(), 0);
        surface->Release();
    }
}
