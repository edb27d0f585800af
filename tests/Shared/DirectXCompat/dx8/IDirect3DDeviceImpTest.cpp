// The device's viewport, clear, present, transforms and the current-device pointer, as GL calls.
#include "tests/Shared/DirectXCompat/dx8/DeviceFixture.h"

#include "Shared/DirectXCompat/core/D3DXMath.h"

using DeviceTest = DeviceFixture;

// Drives the fixture's device and compares the GL calls it makes, kept as text in a trace, with
// the expected ones. Tests clear the trace after their set-up, so that just the calls under test
// are counted, and read the device's stored state for what GL does not show. Matrices are stored
// first and reach GL in SyncGLState; the push, pixel-coordinate and view-only calls change that
// path until their matching end.
TEST_F(DeviceTest, ResetSizesTheBackSurface) {
    EXPECT_EQ(device->TargetWidth(), 800u);
    // Four bytes a pixel give 800 * 600 * 4 = 1,920,000. The 16-bit format set below needs two a
    // pixel, so 320 * 200 * 2 = 128,000.
    EXPECT_EQ(device->TargetByteSize(), 800u * 600u * 4u);
    ResetTo(320, 200, D3DFMT_R5G6B5);
    EXPECT_EQ(device->TargetByteSize(), 320u * 200u * 2u);
    EXPECT_EQ(device->TestCooperativeLevel(), 0);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(DeviceTest, ViewportTurnsTheOriginAndScissorsPartOfTheTarget) {
    const D3DVIEWPORT8 quarter{0, 0, 400, 300, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&quarter), 0);
    // Direct3D counts y from the top and GL from the bottom, so a height of 300 at y 0 in a target
    // 600 high starts at 600 - 0 - 300 = 300. A part of the target also needs the scissor, because
    // glViewport alone does not limit glClear.
    EXPECT_EQ(trace.Calls(), (std::vector<std::string>{"glViewport(0,300,400,300)", "glScissor(0,300,400,300)",
                                                       "glEnable(0xC11)"}));
    trace.Clear();
    EXPECT_EQ(device->SetViewport(nullptr), 0);
    // A null viewport stands for the whole target. It needs no scissor, so the one left on by the
    // quarter viewport has to be turned off.
    EXPECT_EQ(trace.Calls(), (std::vector<std::string>{"glViewport(0,0,800,600)", "glDisable(0xC11)"}));
    D3DVIEWPORT8 stored{};
    device->GetViewport(&stored);
    EXPECT_EQ(stored.Width, 800u);
    EXPECT_EQ(stored.Height, 600u);
    EXPECT_EQ(stored.MaxZ, 1.0f);
}

TEST_F(DeviceTest, ClearTurnsColourWritesOnForTheClearOnly) {
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    trace.Clear();
    // glClear obeys the write masks, so both are opened before it and put back after; with colour
    // writes off the target would otherwise keep its old colour. The old stencil mask is read from
    // GL (0xB98) in order to restore it. The colour is split from the ARGB word: alpha 0x80
    // becomes 128 / 255 = 0.501961.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0x80FF0000u, 1.0f, 3), 0);
    EXPECT_EQ(trace.Calls(), (std::vector<std::string>{
                                 "glClearColor(1,0,0,0.501961)", "glColorMask(1,1,1,1)", "glClearStencil(3)",
                                 "glGetIntegerv(0xB98)", "glStencilMask(0xFFFFFFFF)", "glClear(0x4400)",
                                 "glStencilMask(0xFF)", "glColorMask(0,0,0,0)"}));
    // The mask is opened in GL alone; the stored render state keeps the 0 that the caller set.
    EXPECT_EQ(device->TextureStages().StoredRenderState(D3DRS_COLORWRITEENABLE), 0u);
}

TEST_F(DeviceTest, AWindowWithoutAreaIsNeverDrawnInto) {
    ResetTo(0, 0);
    // Calls made by the reset are dropped here, so the empty trace below speaks for the three
    // calls that follow.
    trace.Clear();
    EXPECT_EQ(device->SetViewport(nullptr), 0);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), 0);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(trace.Calls().empty()) << trace.Joined();
}

TEST_F(DeviceTest, TheCurrentDeviceIsClearedWhenItDies) {
    EXPECT_EQ(Tovik::GetCurrentDevice(), device);
    // A new device becomes current just when there is none. Releasing the current one empties the
    // pointer and does not pass it on to the second, which is why the third can take it.
    auto *second = new Tovik::IDirect3DDeviceImp;
    EXPECT_EQ(Tovik::GetCurrentDevice(), device) << "the first device stays current";
    device->Release();
    EXPECT_EQ(Tovik::GetCurrentDevice(), nullptr);
    // The first device has been released, so the fixture's pointer must be moved to a live one.
    device = second;
    auto *third = new Tovik::IDirect3DDeviceImp;
    EXPECT_EQ(Tovik::GetCurrentDevice(), third);
    third->Release();
}

TEST_F(DeviceTest, MatricesLoadOnlyWhenChanged) {
    device->SyncGLState(false, false);
    EXPECT_EQ(trace.Count("glLoadMatrixf"), 2u) << "the first draw loads both";
    trace.Clear();
    D3DXMATRIX world;
    Windows::D3DXMatrixTranslation(&world, 1, 2, 3);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SyncGLState(false, false);
    EXPECT_EQ(trace.Count("glLoadMatrixf"), 1u) << "only the model-view changed";
    trace.Clear();
    device->SyncGLState(false, false);
    EXPECT_EQ(trace.Count("glLoadMatrixf"), 0u);
    // The first argument forces both loads, although neither matrix has changed since the last
    // sync.
    device->SyncGLState(true, false);
    EXPECT_EQ(trace.Count("glLoadMatrixf"), 2u);
    // The matrix itself was accepted for the world above, so it is the state that fails: this part
    // refuses the matrix of texture stage 0.
    EXPECT_EQ(device->Transforms().SetTransform(D3DTS_TEXTURE0, &world), Windows::kGenericFailure);
    D3DMATRIX back{};
    EXPECT_EQ(device->GetTransform(D3DTS_WORLD, &back), 0);
    // Direct3D keeps a translation in the fourth row, so _42 is the y of (1, 2, 3).
    EXPECT_EQ(back._42, 2.0f);
}

TEST_F(DeviceTest, ASetTransformWhileHeldReachesThePushedState) {
    device->PushState();
    EXPECT_TRUE(device->Transforms().IsHeld());
    D3DXMATRIX world;
    Windows::D3DXMatrixScaling(&world, 2, 2, 2);
    // Being held after a push must not swallow a matrix set inside it: the next sync still loads
    // it, once, as the world alone was set.
    device->SetTransform(D3DTS_WORLD, &world);
    trace.Clear();
    device->SyncGLState(false, false);
    EXPECT_EQ(trace.Count("glLoadMatrixf"), 1u);
    trace.Clear();
    device->PopState();
    // One pop for each of the two matrix stacks and one for the attributes; an uneven count would
    // leave GL's stacks at the wrong depth for later draws.
    EXPECT_EQ(trace.Count("glPopMatrix"), 2u);
    EXPECT_EQ(trace.Count("glPopAttrib"), 1u);
}

TEST_F(DeviceTest, PixelCoordinatesPutTheOriginTopLeft) {
    device->Transforms().SetPixelCoordsTL(640, 480);
    // This projection has y growing upwards from 0, so a further matrix is multiplied on to bring
    // the origin to the top. The trace text shows that matrix's first four values.
    EXPECT_TRUE(trace.Has("glOrtho(0,640,0,480,-10,10)"));
    EXPECT_TRUE(trace.Has("glMultMatrixf([1,0,0,0])"));
}

TEST_F(DeviceTest, RenderStatesOutsideTheRangeFail) {
    // State 173 is past the range and fails, while 100 is within it and succeeds even though
    // nothing is sent to GL for it.
    EXPECT_EQ(device->SetRenderState(173, 1), Windows::kGenericFailure);
    EXPECT_EQ(device->SetRenderState(100, 7), 0) << "stored only";
    EXPECT_EQ(device->TextureStages().StoredRenderState(100), 7u);
    EXPECT_EQ(device->SetRenderState(D3DRS_LIGHTING, 1), 0);
    EXPECT_TRUE(trace.Has("glEnable(0xB50)"));
}

TEST_F(DeviceTest, OnlyTheStatesOfTheGroupAreReportedBack) {
    struct Case {
        D3DRENDERSTATETYPE state;
        bool reported;
    };
    const Case cases[] = {{7, true},    {9, true},    {14, true},   {15, true},   {19, true},  {28, true},
                          {34, true},   {37, true},   {52, true},   {60, true},   {140, true}, {143, true},
                          {154, true},  {171, true},  {0, false},   {10, false},  {35, false}, {61, false},
                          {100, false}, {168, false}, {172, false}, {173, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        // State 173 would be refused by SetRenderState, so it skips the store and is just read.
        if (c.state <= kLastRenderState) {
            ASSERT_EQ(device->SetRenderState(c.state, 3), 0);
        }
        // The 99 tells a value that was written from one that was left alone: state 7 reads back
        // the stored 3, state 10 leaves the 99. GetRenderState returns 0 in both cases, so its
        // result does not say whether the value was filled in.
        Windows::DWORD value = 99;
        EXPECT_EQ(device->TextureStages().GetStoredRenderState(c.state, &value), c.reported);
        EXPECT_EQ(value, c.reported ? 3u : 99u);
        value = 99;
        EXPECT_EQ(device->GetRenderState(c.state, &value), 0);
        EXPECT_EQ(value, c.reported ? 3u : 99u) << "a state neither part reports is not written";
    }
    // The lighting states are the lighting part's to report.
    Windows::DWORD value = 99;
    EXPECT_FALSE(device->TextureStages().GetStoredRenderState(D3DRS_LIGHTING, &value));
    ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, 1), 0);
    EXPECT_EQ(device->GetRenderState(D3DRS_LIGHTING, &value), 0);
    EXPECT_EQ(value, 1u);
}

TEST_F(DeviceTest, TheTransformsKnowTheTargetAndThePushedPixelCoordinatesComeBack) {
    uint32_t width = 0, height = 0;
    device->Transforms().GetRenderTargetSize(width, height);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    // Transforms without a device must write 0 into both sizes, not leave the 800 and 600 from the
    // call before.
    Tovik::DXTransforms loose;
    loose.GetRenderTargetSize(width, height);
    EXPECT_EQ(width + height, 0u) << "no device, no target";
    // Any distinct address will do as a context here, since the transforms are just asked to hand
    // it back.
    const GLContextRef other = GLContextRef::FromOther(&width);
    loose.SetContext(other);
    EXPECT_TRUE(SameGLContext(loose.Context(), other));

    trace.Clear();
    Tovik::PushPixelCoordsTL(device);
    // One push for each matrix stack, so that the pop can bring both matrices back after the pixel
    // projection, which takes the device's own 800 x 600.
    EXPECT_EQ(trace.Count("glPushMatrix()"), 2u);
    EXPECT_TRUE(trace.Has("glOrtho(0,800,0,600,-10,10)")) << trace.Joined();
    EXPECT_TRUE(device->Transforms().IsHeld());
    Tovik::PopPixelCoords(device);
    EXPECT_EQ(trace.Count("glPopMatrix()"), 2u);
    EXPECT_FALSE(device->Transforms().IsHeld());

    ASSERT_EQ(Tovik::GetCurrentDevice(), device);
    trace.Clear();
    Tovik::PushCurrentDeviceTransforms();
    EXPECT_TRUE(device->Transforms().IsHeld());
    Tovik::PopCurrentDeviceTransforms();
    EXPECT_FALSE(device->Transforms().IsHeld());
    EXPECT_EQ(trace.Count("glPushMatrix()"), 2u);
    EXPECT_EQ(trace.Count("glPopMatrix()"), 2u);
    // Both calls have to put up with a null device; getting past them is the check.
    Tovik::PushPixelCoordsTL(nullptr);
    Tovik::PopPixelCoords(nullptr);
}

TEST_F(DeviceTest, TheWorldOrViewAloneIsHeldUntilDone) {
    D3DXMATRIX view;
    Windows::D3DXMatrixTranslation(&view, 0, 0, -7);
    device->SetTransform(D3DTS_VIEW, &view);
    device->Transforms().StartViewOnly();
    EXPECT_TRUE(device->Transforms().IsHeld());
    // The view's translation of -7 sits in its last row, so the first row, which is what the trace
    // shows, is still 1, 0, 0, 0.
    EXPECT_EQ(trace.Calls().back(), "glLoadMatrixf([1,0,0,0])");
    trace.Clear();
    // The world and view combined must not be loaded over the view that was put in alone, so
    // unlike after PushState this sync loads nothing.
    device->SyncGLState(false, false);
    EXPECT_EQ(trace.Count("glLoadMatrixf"), 0u) << "held";
    device->Transforms().DoneViewOnly();
    EXPECT_FALSE(device->Transforms().IsHeld());
    EXPECT_EQ(trace.Count("glPopMatrix"), 1u);
}

TEST_F(DeviceTest, ObjectsTheDeviceCannotMakeAreRefusedNotFaked) {
    Windows::IDirect3DDevice8 *published = device;
    Windows::IDirect3DVolumeTexture8 *volume = nullptr;
    Windows::IDirect3DCubeTexture8 *cube = nullptr;
    Windows::IDirect3DSurface8 *surface = nullptr;
    // A refusal has to leave the caller's pointer as it was, null here, so that it cannot be
    // mistaken for an object.
    EXPECT_EQ(published->CreateVolumeTexture(8, 8, 8, 1, 0, D3DFMT_A8R8G8B8, 0, &volume), -2020);
    EXPECT_EQ(published->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, 0, &cube), -2020);
    EXPECT_EQ(published->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, 0, 0, &surface), -2020);
    EXPECT_EQ(volume, nullptr);
    EXPECT_EQ(surface, nullptr);
    // Binding no texture leaves the stage untextured.
    EXPECT_EQ(published->SetTexture(1, nullptr), 0);
    EXPECT_TRUE(trace.Has("glBindTexture(0xDE1,0x0)")) << trace.Joined();
    // The result of Release is not the number of references left: AddRef has just answered 2, and
    // the one Release after it answers 0.
    EXPECT_EQ(published->AddRef(), 2u);
    EXPECT_EQ(published->Release(), 0u);
}
