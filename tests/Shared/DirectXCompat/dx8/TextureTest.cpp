// Textures through the device with their GL calls recorded: the texture base, the sampler cache,
// standard textures, the class CreateTexture picks, updated textures and the texture stages' binding.
#include "Shared/DirectXCompat/dx8/ID3DXRenderTextureImp.h"
#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"
#include "Shared/DirectXCompat/dx8/ID3DXUpdatedTextureImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DSurfaceImp.h"
#include "tests/Shared/DirectXCompat/dx8/DeviceFixture.h"

#include <cmath>
#include <cstring>

using TextureTest = DeviceFixture;

namespace {

// Goes through CreateTexture with usage 0, as a caller of the interface would. A refused call
// leaves the pointer null, and the cast answers null for that as well as for an object of another
// class, so tests check the result before using it. The caller owns the reference and has to
// release it.
Tovik::ID3DXStandardTextureImp *MakeStandard(Tovik::IDirect3DDeviceImp *device, uint32_t width, uint32_t height,
                                             D3DFORMAT format = D3DFMT_A8R8G8B8, uint32_t levels = 1) {
    Windows::IDirect3DTexture8 *texture = nullptr;
    EXPECT_EQ(device->CreateTexture(width, height, levels, 0, format, 0, &texture), 0);
    return dynamic_cast<Tovik::ID3DXStandardTextureImp *>(texture);
}

// Builds the text the trace records for a glTexParameteri call: target and name in upper-case hex,
// the value in decimal. The match is by text, so both have to be spelled alike. For the target
// 0xDE1, GL_TEXTURE_MAX_LEVEL and 3 it gives "glTexParameteri(0xDE1,0x813D,3)".
std::string Parameter(GLenum target, GLenum name, GLint value) {
    char text[80];
    std::snprintf(text, sizeof(text), "glTexParameteri(0x%X,0x%X,%d)", target, name, value);
    return text;
}

} // namespace

TEST_F(TextureTest, TheBaseAnswersAsThePublishedInterfaceDoesHere) {
    Tovik::ID3DXStandardTextureImp *texture = MakeStandard(device, 16, 8);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetType(), 0x7fffffffu);
    D3DSURFACE_DESC desc;
    // The junk bytes make the zeros checked below meaningful: the refused call has to write them
    // itself, since a description left alone would still read 0xABABABAB.
    std::memset(&desc, 0xAB, sizeof(desc));
    EXPECT_EQ(texture->GetLevelDesc(1, &desc), -2020) << "one level only";
    EXPECT_EQ(desc.Width, 0u);
    EXPECT_EQ(desc.Format, 0u);
    EXPECT_EQ(texture->GetLevelDesc(0, &desc), 0);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 8u);
    // An A8R8G8B8 pixel takes 4 bytes, so a row is 16 * 4 = 64 bytes and the 8 rows make 512.
    EXPECT_EQ(desc.Size, 16u * 4u * 8u);

    Windows::IDirect3DSurface8 *first = nullptr, *second = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &first), 0);
    ASSERT_EQ(texture->GetSurfaceLevel(0, &second), 0);
    // Asking twice for a level gives one surface, yet each call hands out a reference, which is
    // why both pointers are released at the end.
    EXPECT_EQ(first, second);
    // Locking the surface writes into the texture, and its unlock marks the texture for a re-send.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(first->LockRect(&locked, nullptr, D3DLOCK_READONLY), 0);
    EXPECT_EQ(locked.Pitch, 64);
    // The lock hands out the level's own memory and not a copy, so what is written through pBits
    // is at once the texture's content.
    EXPECT_EQ(locked.pBits, texture->Level(0, 0).data);
    first->UnlockRect();
    EXPECT_FALSE(texture->IsDirty()) << "a read-only lock leaves the texture clean";
    // The same level locked with flags 0 instead of D3DLOCK_READONLY: this time the unlock sets
    // the dirty mark.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), 0);
    static_cast<uint32_t *>(locked.pBits)[0] = 0xFF00FF00u;
    EXPECT_EQ(texture->UnlockRect(0), 0);
    EXPECT_TRUE(texture->IsDirty());
    first->Release();
    second->Release();
    texture->Release();
}

TEST_F(TextureTest, CreateTexturePicksTheClassByUsage) {
    Windows::IDirect3DTexture8 *standard = nullptr, *updated = nullptr, *render = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, 0, &standard), 0);
    // D3DUSAGE_DYNAMIC is the only difference from the call before it, so the usage alone decides
    // between the two classes.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, 0, &updated), 0);
    EXPECT_NE(dynamic_cast<Tovik::ID3DXStandardTextureImp *>(standard), nullptr);
    EXPECT_NE(dynamic_cast<Tovik::ID3DXUpdatedTextureImp *>(updated), nullptr);
    // Without a window there is no context to share with: the render texture is refused, logged,
    // and the out pointer keeps what it held.
    render = reinterpret_cast<Windows::IDirect3DTexture8 *>(&settings);
    // The address of settings is just a recognisable value that is not null. It is compared
    // afterwards but not used as a texture, and for the same reason render is not released below.
    EXPECT_EQ(device->CreateTexture(100, 30, 1, kUsageRenderTexture, D3DFMT_A8R8G8B8, 0, &render), -2020);
    EXPECT_EQ(render, reinterpret_cast<Windows::IDirect3DTexture8 *>(&settings));
    EXPECT_TRUE(Logged("ERROR [IDirect3DDeviceImp]")) << log.Lines().size();
    EXPECT_TRUE(Logged("Cannot create context!"));
    // A format without a GL counterpart is refused with its code.
    Windows::IDirect3DTexture8 *odd = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, 99, 0, &odd), -2020);
    EXPECT_EQ(odd, nullptr);
    EXPECT_TRUE(Logged("format not supported (99)"));
    standard->Release();
    updated->Release();
}

TEST_F(TextureTest, FirstBindUploadsEveryLevelLaterBindsResendOnlyDirtyPixels) {
    // A level count of 0 asks for the whole chain. Each side is halved and stops at 1, so 8 x 4
    // ends at 1 x 1 after four levels.
    Tovik::ID3DXStandardTextureImp *texture = MakeStandard(device, 8, 4, D3DFMT_A8R8G8B8, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 4u) << "8x4, 4x2, 2x1, 1x1";
    // Creating the texture may have left calls in the trace. Clearing it here ties the counts
    // below to the bind alone.
    trace.Clear();
    device->SetTexture(0, texture);
    const GLuint name = texture->GLName();
    EXPECT_NE(name, 0u);
    EXPECT_EQ(trace.Count("glTexImage2D(0xDE1,"), 4u) << trace.Joined();
    // Level 0 is stored as GL_RGBA8 (32856) and read as GL_BGRA (0x80E1) with
    // GL_UNSIGNED_INT_8_8_8_8_REV (0x8367). That pair describes a 32-bit word with alpha in its
    // top byte and blue in its lowest, which is how A8R8G8B8 lays out a pixel.
    EXPECT_TRUE(trace.Has("glTexImage2D(0xDE1,0,32856,8,4,0,0x80E1,0x8367,ptr)")) << trace.Joined();
    // Levels 0 and 1 both present: GL is not asked for mipmaps, the last level sent is the highest.
    EXPECT_EQ(trace.Count("glTexParameteri(0xDE1,0x8191"), 0u);
    // GL counts levels from 0, so four levels give a highest level of 3.
    EXPECT_TRUE(trace.Has(Parameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3)));
    trace.Clear();
    device->SetTexture(0, texture);
    EXPECT_EQ(trace.Count("glTexImage2D"), 0u);
    EXPECT_EQ(trace.Count("glTexSubImage2D"), 0u) << "clean: nothing is sent again";
    D3DLOCKED_RECT locked{};
    // Nothing is written between lock and unlock, and only level 0 is locked. The dirty mark
    // follows from the lock, not from changed pixels, and it stands for the whole texture: the
    // next bind sends all four levels.
    texture->LockRect(0, &locked, nullptr, 0);
    texture->UnlockRect(0);
    trace.Clear();
    device->SetTexture(0, texture);
    EXPECT_EQ(trace.Count("glTexSubImage2D(0xDE1,"), 4u) << "every present level is re-sent";
    // The stage holds a reference of its own, so it is emptied before the caller gives up the last
    // one.
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(TextureTest, TheSamplerCacheSendsOnlyChangedGroups) {
    AttachCard();
    Tovik::ID3DXStandardTextureImp *texture = MakeStandard(device, 8, 8);
    ASSERT_NE(texture, nullptr);
    Tovik::SamplerState state;
    // Direct3D keeps the minifying and the mip filter apart, while GL has one value for both. Here
    // min 0 and mip 2 have to come out together as GL_NEAREST_MIPMAP_LINEAR.
    state.minFilter = 0;
    state.magFilter = 1;
    state.mipFilter = 2;
    state.addressU = 2;
    trace.Clear();
    texture->doneForStage(state, 1, false);
    // Texture units count up from GL_TEXTURE0, 0x84C0, so stage 1 is 0x84C1.
    EXPECT_TRUE(trace.Has("glActiveTextureARB(0x84C1)"));
    EXPECT_TRUE(trace.Has(Parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)));
    EXPECT_TRUE(trace.Has(Parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR)));
    // The card has no mirrored repeat: mirror wraps.
    EXPECT_TRUE(trace.Has(Parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)));
    // The last call selects unit 0 again, so GL calls made afterwards don't land on stage 1 by
    // accident.
    EXPECT_EQ(trace.Calls().back(), "glActiveTextureARB(0x84C0)");
    trace.Clear();
    // The texture remembers what it sent last. With an equal state not even the unit is switched,
    // hence the empty trace.
    texture->doneForStage(state, 1, false);
    EXPECT_TRUE(trace.Calls().empty()) << trace.Joined();
    // With true as the last argument the parameters are sent although nothing in the state has
    // changed.
    texture->doneForStage(state, 1, true);
    EXPECT_EQ(trace.Count("glTexParameteri"), 4u);
    // A NaN bias differs from everything it is compared with: it is sent every time.
    state.mipLodBias = std::nanf("");
    trace.Clear();
    texture->doneForStage(state, 1, false);
    texture->doneForStage(state, 1, false);
    // The switch to unit 1 is the sign that something was sent. Two calls with the same state give
    // two switches here, where the repeated call further up gave none.
    EXPECT_EQ(trace.Count("glActiveTextureARB(0x84C1)"), 2u);
    texture->Release();

    // On a rectangle texture the mip filter is dropped and every address mode clamps.
    auto *rectangle = new Tovik::ID3DXStandardTextureImp;
    // This texture does not come from CreateTexture, so its device and its rectangle target are
    // set by hand before the sampler state is sent.
    rectangle->SetDevice(device);
    rectangle->UseRectangle(8, 8);
    state = Tovik::SamplerState();
    state.minFilter = 0;
    state.mipFilter = 2;
    state.addressU = 1;
    state.addressV = 2;
    trace.Clear();
    rectangle->doneForStage(state, 0, false);
    // GL allows neither mipmap filters nor repeating wrap modes on rectangle textures and answers
    // them with an error. Min 0 with mip 2, GL_NEAREST_MIPMAP_LINEAR on the 2D texture above, has
    // to shrink to plain GL_NEAREST.
    EXPECT_TRUE(trace.Has(Parameter(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST)));
    EXPECT_TRUE(trace.Has(Parameter(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)));
    EXPECT_TRUE(trace.Has(Parameter(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)));
    rectangle->Release();
}

TEST_F(TextureTest, ATextureWithoutItsOwnUploadShowsTheTestPattern) {
    auto *texture = new Tovik::ID3DXTextureImp;
    texture->SetDevice(device);
    texture->BindInContext(device->Context());
    EXPECT_TRUE(trace.Has("glTexImage2D(0xDE1,0,6408,128,128,0,0x80E1,0x8367,ptr)")) << trace.Joined();
    // The texture keeps a record of the contexts it has been made in. The second bind below finds
    // this one there and so uploads nothing.
    EXPECT_TRUE(texture->Contexts().Has(device->Context()));
    // Binding again in the same context only refreshes it.
    trace.Clear();
    texture->BindInContext(device->Context());
    EXPECT_EQ(trace.Count("glTexImage2D"), 0u);
    texture->Release();
    // The bare GL texture has no upload: it stays absent, and the context unrecorded.
    struct Bare : BasicTexture {} bare;
    // This object lives on the stack, so unlike the textures made with new it must not be given a
    // final Release.
    bare.BindInContext(device->Context());
    EXPECT_FALSE(bare.Contexts().Has(device->Context()));
}

TEST_F(TextureTest, AnUpdatedTextureTakesANewBufferWhileTheGPUStillReadsTheOldOneButNeverMoreThanThree) {
    // Every fence stays busy: the GPU never finishes.
    static int sFinishes = 0;
    // The lambdas capture nothing and reach sFinishes because it is static. The fence is a made-up
    // handle that is not null; none of the three replaced functions looks behind it.
    gGL.FenceSync = [](GLenum, GLbitfield) { return reinterpret_cast<GLsync>(uintptr_t(0x1234)); };
    gGL.ClientWaitSync = [](GLsync, GLbitfield, GLuint64 timeout) {
        // A timeout of 0 merely asks whether the fence has passed, while any other value is a real
        // wait. Only the waits are counted, and both kinds are told that the GPU is still busy.
        if (timeout)
            ++sFinishes;
        return static_cast<GLenum>(GL_TIMEOUT_EXPIRED);
    };
    gGL.DeleteSync = [](GLsync) {};
    const GLContextRef context = GLContextRef::FromOther(&settings);
    device->TextureStages().SetContext(context, context, &settings);
    MakeGLContextCurrent(context);
    Windows::IDirect3DTexture8 *made = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, 0, &made), 0);
    auto *texture = dynamic_cast<Tovik::ID3DXUpdatedTextureImp *>(made);
    ASSERT_NE(texture, nullptr);
    // The texture starts with a single buffer; the others are added when a write finds the
    // existing ones busy.
    EXPECT_EQ(texture->BufferCount(), 1u);

    // Without an unlock in between, binding keeps drawing the same buffer.
    texture->refresh(context);
    texture->refresh(context);
    EXPECT_EQ(texture->CurrentIndex(), 0u);

    // Five writes meet a limit of three buffers, so at least two frames have to reuse a buffer
    // whose fence is still busy. That is where the waits counted in sFinishes come from.
    for (uint32_t frame = 0; frame < 5; ++frame) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), 0);
        // Each frame writes its own number, 0xFF000000 up to 0xFF000004. Reading it back from the
        // drawn buffer shows that this is the buffer just written and not an older one.
        static_cast<uint32_t *>(locked.pBits)[0] = 0xFF000000u | frame;
        texture->UnlockRect(0);
        texture->refresh(context);
        Tovik::ID3DXStandardTextureImp *drawn = texture->BufferTexture(texture->CurrentIndex());
        EXPECT_EQ(reinterpret_cast<const uint32_t *>(drawn->Level(0, 0).data)[0], 0xFF000000u | frame);
        EXPECT_EQ(texture->GLName(), drawn->GLName()) << "the device binds the drawn buffer's GL texture";
    }
    EXPECT_EQ(texture->BufferCount(), 3u);
    EXPECT_GT(sFinishes, 0) << "with three busy buffers the oldest is waited for";
    texture->Release();
}

TEST_F(TextureTest, BindingNullSamplesTheOpaqueWhiteDefaultTexture) {
    // A device with a context gets the default texture: 32 x 32 A4R4G4B4, all bits set.
    const GLContextRef context = GLContextRef::FromOther(&settings);
    auto *surface = device->RenderTarget();
    surface->SetContext(context, context);
    // The surface gets its context first. Setting it as the target again is what lets the device
    // pick that context up, and with it the default texture.
    device->SetRenderTarget(surface, nullptr);
    trace.Clear();
    device->SetTexture(0, nullptr);
    Tovik::ID3DXTextureImp *bound = device->TextureStages().BoundTexture(0);
    ASSERT_NE(bound, nullptr);
    auto *standard = dynamic_cast<Tovik::ID3DXStandardTextureImp *>(bound);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->Description().Format, D3DFMT_A4R4G4B4);
    EXPECT_EQ(standard->Description().Width, 32u);
    // A4R4G4B4 takes 2 bytes a pixel, and 32 * 32 = 1024 pixels put the last one at index 1023.
    // 0xFFFF fills all four channels of 4 bits: opaque white.
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(standard->Level(0, 0).data)[1023], 0xFFFFu);
    EXPECT_TRUE(trace.Has("glBindTexture(0xDE1," + std::string([&] {
                              char hex[16];
                              std::snprintf(hex, sizeof(hex), "0x%X)", bound->GLName());
                              return std::string(hex);
                          }()))) << trace.Joined();
}

TEST_F(TextureTest, ATextureFirstBoundInASharingContextIsMadeInTheContextItSharesWith) {
    int mainTag = 0, sharingTag = 0;
    const GLContextRef main = GLContextRef::FromOther(&mainTag), sharing = GLContextRef::FromOther(&sharingTag);
    GLShareMap().Set(sharing, main);
    Tovik::ID3DXStandardTextureImp *texture = MakeStandard(device, 4, 4);
    MakeGLContextCurrent(sharing);
    trace.Clear();
    texture->BindInContext(sharing);
    // Contexts that share see the same texture objects, so one upload serves both, and both are
    // recorded as having the texture.
    EXPECT_EQ(trace.Count("glTexImage2D"), 1u);
    EXPECT_TRUE(texture->Contexts().Has(main));
    EXPECT_TRUE(texture->Contexts().Has(sharing));
    EXPECT_EQ(GetCurrentGLContext(), sharing) << "the caller's context is current again";
    MakeGLContextCurrent(main);
    trace.Clear();
    texture->BindInContext(main);
    EXPECT_EQ(trace.Count("glTexImage2D"), 0u) << "only refreshed";
    texture->Release();
    // The entry is built on the addresses of two locals of this test, so it is taken out before
    // they go out of scope.
    GLShareMap().Clear();
}

TEST_F(TextureTest, StagesHoldTheirTexturesThroughPushAndPop) {
    Tovik::ID3DXStandardTextureImp *first = MakeStandard(device, 4, 4);
    Tovik::ID3DXStandardTextureImp *second = MakeStandard(device, 4, 4);
    // AddRef answers the count after adding, so one less is the count before the call. The Release
    // undoes the probe and leaves the texture as it was.
    const auto count = [](Tovik::ID3DXTextureImp *texture) {
        const Windows::ULONG references = texture->AddRef() - 1;
        texture->Release();
        return references;
    };
    device->SetTexture(0, first);
    EXPECT_EQ(count(first), 2u);
    device->TextureStages().push();
    EXPECT_EQ(count(first), 3u) << "the saved copy holds it too";
    device->SetTexture(0, second);
    // The live stage has let go of the first texture. Its two references are now the caller's and
    // that of the saved copy.
    EXPECT_EQ(count(first), 2u);
    EXPECT_EQ(count(second), 2u);
    device->TextureStages().pop();
    EXPECT_EQ(device->TextureStages().BoundTexture(0), first);
    // After the pop the caller and the live stage hold the first texture and the saved copy is
    // gone. The second one is back to the caller's reference alone.
    EXPECT_EQ(count(first), 2u);
    EXPECT_EQ(count(second), 1u);
    // Released by the caller, the texture lives on while a stage holds it.
    first->Release();
    // Asking the texture through the stage's pointer shows that the object still exists. Emptying
    // the stage next gives up its last reference, so first must not be used after that.
    EXPECT_EQ(device->TextureStages().BoundTexture(0)->GetType(), 0x7fffffffu);
    device->SetTexture(0, nullptr);
    second->Release();
}

TEST_F(TextureTest, TheStagesHandTheirBoundTexturesToAnotherDevice) {
    Tovik::ID3DXStandardTextureImp *first = MakeStandard(device, 4, 4);
    Tovik::ID3DXStandardTextureImp *second = MakeStandard(device, 4, 4);
    Tovik::ID3DXStandardTextureImp *loose = MakeStandard(device, 4, 4);
    device->SetTexture(0, first);
    // The second texture goes to stage 3 and not next to the first, so the hand-over has to go
    // past stages this test left empty.
    device->SetTexture(3, second);
    auto *other = new Tovik::IDirect3DDeviceImp;
    device->TextureStages().SetTexturesDevice(other);
    EXPECT_EQ(first->Device(), other);
    EXPECT_EQ(second->Device(), other);
    EXPECT_EQ(loose->Device(), device) << "only bound textures move";
    // The textures go back to the fixture's device before the other one is released, so that none
    // of them keeps a pointer to it.
    device->TextureStages().SetTexturesDevice(device);
    EXPECT_EQ(first->Device(), device);
    EXPECT_EQ(second->Device(), device);
    other->Release();
    device->SetTexture(0, nullptr);
    device->SetTexture(3, nullptr);
    for (Tovik::ID3DXStandardTextureImp *texture : {first, second, loose})
        texture->Release();
}

