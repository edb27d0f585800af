// Render states and texture stages as GL calls.
#include "tests/Shared/DirectXCompat/dx8/DeviceFixture.h"

using TextureStagesTest = DeviceFixture;

namespace {

// One texture-environment call as the trace writes it.
std::string Env(GLenum parameter, GLint value) {
    // The longest text, with eight hex digits and an eleven-character number, takes 40 characters
    // and the terminator, so 64 is enough.
    char text[64];
    std::snprintf(text, sizeof(text), "glTexEnvi(0x2300,0x%X,%d)", parameter, value);
    return text;
}

// GL's enables as the check sees them: 3D textures on, everything else off, on every unit.
GLboolean OnlyTexture3DEnabled(GLenum target) {
    return target == GL_TEXTURE_3D ? GL_TRUE : GL_FALSE;
}

} // namespace

TEST_F(TextureStagesTest, TheEnableCheckReportsEveryStageWhoseTargetsDifferFromItsState) {
    AttachCard();
    // Replacing the entry in the GL function table makes the check see these enables instead of
    // the ones the device asked for, which forces a mismatch on each unit.
    gGL.IsEnabled = &OnlyTexture3DEnabled;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // Setting the stage states may log as well, and the error count below must hold the check's
    // lines alone.
    log.Clear();
    device->TextureStages().CheckTextureEnables();
    EXPECT_TRUE(Logged("Texture not enabled when we expect it on! Stage:0, TextType:GL_TEXTURE_2D"));
    EXPECT_FALSE(Logged("Texture not enabled when we expect it on! Stage:1")) << "a disabled stage expects nothing";
    for (int stage = 0; stage < 4; ++stage)
        EXPECT_TRUE(Logged("Texture enabled when we do not expect it! Stage:" + std::to_string(stage) +
                           ", TextType:GL_TEXTURE_3D"));
    EXPECT_FALSE(Logged("Stage:4")) << "only the card's four stages";
    size_t errors = 0;
    for (const std::string &line : log.Lines())
        errors += line.find("ERROR") != std::string::npos;
    // Stage 0 gives two errors, the missing 2D texture and the unexpected 3D one, and stages 1 to
    // 3 give one each for 3D: 2 + 3 = 5.
    EXPECT_EQ(errors, 5u);
    // The check walks through the units, so it has to end by selecting unit 0 again, or later
    // texture calls would land on the wrong unit.
    EXPECT_EQ(trace.Calls().back(), "glActiveTextureARB(0x84C0)");
}

TEST_F(TextureStagesTest, ModulateOnStageOneBecomesACombinerOfThePreviousStageAndTheTexture) {
    AttachCard();
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Argument 1 is the texture here, yet the expected calls put the previous stage in source 0
    // and the texture in source 1. The product is the same either way, but the list pins the
    // order.
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->TextureStages().UpdateGLWithTextureState(1, false);
    const std::vector<std::string> expected = {
        "glActiveTextureARB(0x84C1)",
        "glEnable(0xDE1)",
        Env(GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB),
        Env(GL_COMBINE_RGB_ARB, GL_MODULATE),
        Env(GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB),
        Env(GL_SOURCE1_RGB_ARB, GL_TEXTURE),
        // The stage's alpha is disabled: it passes the previous alpha on.
        Env(GL_COMBINE_ALPHA_ARB, GL_REPLACE),
        Env(GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB),
        Env(GL_SOURCE1_ALPHA_ARB, GL_PREVIOUS_ARB),
        "glActiveTextureARB(0x84C0)"};
    // Comparing the full list also catches extra calls and a changed order, for example a
    // glTexEnvi sent before unit 1 is selected.
    EXPECT_EQ(trace.Calls(), expected);
    // The update clears the stage's changed mark, which is what lets a later sync pass over it.
    EXPECT_FALSE(device->TextureStages().IsStageChanged(1));
    EXPECT_EQ(device->TextureStages().HighestStageInUse(), 1);
}

TEST_F(TextureStagesTest, SelectingTheTextureAloneIsTheReplaceMode) {
    AttachCard();
    // Colour and alpha both have to select argument 1 for this short form; the test above shows
    // that a stage with its alpha disabled goes through the combiner.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->TextureStages().UpdateGLWithTextureState(1, false);
    EXPECT_TRUE(trace.Has(Env(GL_TEXTURE_ENV_MODE, GL_REPLACE))) << trace.Joined();
    // Unchanged values are not sent again.
    trace.Clear();
    device->TextureStages().UpdateGLWithTextureState(1, false);
    // The text stops after the parameter, so this counts a texture-environment mode of whatever
    // value, not just GL_REPLACE.
    EXPECT_EQ(trace.Count("glTexEnvi(0x2300,0x2200"), 0u);
    EXPECT_EQ(trace.Count("glTexEnvi(0x2300,0x8571"), 1u);
}

TEST_F(TextureStagesTest, ADisabledStageEndsTheChain) {
    AttachCard();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    trace.Clear();
    device->TextureStages().UpdateGLWithTextureState(1, false);
    // Stage 1 has an operation of its own, but stage 0 before it is disabled, so the update
    // returns without even selecting a unit.
    EXPECT_TRUE(trace.Calls().empty()) << trace.Joined();
}

TEST_F(TextureStagesTest, StagesBeyondTheUnitsWarn) {
    AttachCard();
    // The trace reports four units, so stages 0 to 3 exist. Disabling a stage past them asks for
    // nothing the card lacks and succeeds silently; giving it an operation fails.
    EXPECT_EQ(device->SetTextureStageState(5, D3DTSS_COLOROP, D3DTOP_DISABLE), 0);
    EXPECT_FALSE(Logged("too high"));
    EXPECT_EQ(device->SetTextureStageState(5, D3DTSS_COLOROP, D3DTOP_MODULATE), Windows::kGenericFailure);
    EXPECT_TRUE(Logged("WARNING [dxTextureStages] Set state on too high of texture stage! 5"));
    // 4 is the first stage past the units, so this tests the edge of the range.
    device->TextureStages().SetTexture(4);
    EXPECT_TRUE(Logged("Set texture on too high stage! 4"));
    EXPECT_EQ(device->TextureStages().StageCount(), 4);
}

TEST_F(TextureStagesTest, TheStackHoldsFourStates) {
    for (int i = 0; i < 4; ++i)
        device->TextureStages().push();
    EXPECT_EQ(trace.Count("glPushAttrib(0xC67A8)"), 4u);
    // The fifth push must reach neither the saved states nor GL: an extra glPushAttrib would leave
    // GL's attribute stack one deeper than the device's.
    device->TextureStages().push();
    EXPECT_TRUE(Logged("ERROR [dxTextureStages] push() called when stack full"));
    EXPECT_EQ(device->TextureStages().Depth(), 4);
    EXPECT_EQ(trace.Count("glPushAttrib"), 4u);

    // This comes after all four pushes, so each saved state still holds the old source blend of 2
    // and the 5 must be gone once they are popped.
    device->SetRenderState(D3DRS_SRCBLEND, 5);
    for (int i = 0; i < 4; ++i)
        device->TextureStages().pop();
    Windows::DWORD value = 0;
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, 2u) << "the saved state came back";
    // One pop more than the pushes is logged as an error.
    device->TextureStages().pop();
    EXPECT_TRUE(Logged("pop() called on empty stack"));
}

TEST_F(TextureStagesTest, BlendFactorsAreDeferredAndUnknownOnesKeepThePrevious) {
    device->SetRenderState(D3DRS_SRCBLEND, 5);
    device->SetRenderState(D3DRS_DESTBLEND, 6);
    // Both factors go to GL in a single glBlendFunc, so setting one records it and the call waits
    // for the sync. Sending at once would pass through a mixed pair.
    EXPECT_EQ(trace.Count("glBlendFunc"), 0u);
    device->SyncGLState(false, true);
    EXPECT_TRUE(trace.Has("glBlendFunc(0x302,0x303)"));
    trace.Clear();
    // 7 has no GL factor in the mapping, so the earlier 0x302 stays. The state still counts as
    // changed, and the sync repeats the same pair.
    device->SetRenderState(D3DRS_SRCBLEND, 7);
    device->SyncGLState(false, true);
    EXPECT_TRUE(trace.Has("glBlendFunc(0x302,0x303)")) << "dirty all the same";
    trace.Clear();
    // The previous sync cleared the mark, so a sync with nothing new sends no blend call.
    device->SyncGLState(false, true);
    EXPECT_EQ(trace.Count("glBlendFunc"), 0u);
    // ZERO is a factor like any other (GL_ZERO is 0).
    device->SetRenderState(D3DRS_SRCBLEND, 9);
    // A mapping that took 0 to mean unknown would keep 0x303 here; the expected second factor is
    // 0x0.
    device->SetRenderState(D3DRS_DESTBLEND, 1);
    device->SyncGLState(false, true);
    EXPECT_TRUE(trace.Has("glBlendFunc(0x306,0x0)"));
}

TEST_F(TextureStagesTest, RenderStatesThatMapOntoOneCall) {
    const struct {
        D3DRENDERSTATETYPE state;
        Windows::DWORD value;
        // The exact calls expected; an empty list means the value is accepted but nothing is sent,
        // as for the depth function 9, which lies past the last one Direct3D defines.
        std::vector<std::string> calls;
    } cases[] = {
        {D3DRS_CULLMODE, 2, {"glEnable(0xB44)", "glCullFace(0x405)"}},
        {D3DRS_CULLMODE, 3, {"glEnable(0xB44)", "glCullFace(0x404)"}},
        {D3DRS_CULLMODE, 1, {"glDisable(0xB44)"}},
        {D3DRS_FILLMODE, 2, {"glPolygonMode(0x408,0x1B01)"}},
        {D3DRS_ZFUNC, 9, {}},
        {D3DRS_ZFUNC, 4, {"glDepthFunc(0x203)"}},
        {D3DRS_BLENDOP, 2, {"glBlendEquation(0x800A)"}},
        {D3DRS_BLENDOP, 77, {"glBlendEquation(0x8006)"}},
        {D3DRS_FOGCOLOR, 0x00FF0000u, {"glFogfv(0xB66,[1,0,0,0])"}},
        {D3DRS_FOGVERTEXMODE, 3, {"glFogi(0xB65,9729)"}},
        {D3DRS_FOGVERTEXMODE, 1, {}},
        {D3DRS_COLORWRITEENABLE, 3, {"glColorMask(1,1,1,1)"}},
    };
    // The rows share one device and run in order. The second cull row still expects its glEnable
    // although the first has already turned culling on, so that call is not held back as a repeat.
    for (const auto &c : cases) {
        trace.Clear();
        EXPECT_EQ(device->SetRenderState(c.state, c.value), 0);
        EXPECT_EQ(trace.Calls(), c.calls) << c.state << " " << c.value;
    }
}

TEST_F(TextureStagesTest, TheTextureFactorMarksOnlyTheStagesThatReadIt) {
    AttachCard();
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    // The sync clears the marks that the settings above left behind; without it stage 2 would
    // count as changed before the factor is touched.
    device->SyncGLState(false, true);
    ASSERT_FALSE(device->TextureStages().IsStageChanged(2));
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00u);
    EXPECT_FALSE(device->TextureStages().IsStageChanged(1));
    EXPECT_TRUE(device->TextureStages().IsStageChanged(2));
}

TEST_F(TextureStagesTest, ValidationFailsForAnOperationTheCardLacks) {
    // The defaults must be written and loaded before AttachCard reads the card settings. The -1
    // takes the extension away although the trace's extension string lists it.
    PrefsSandbox::WriteDefaults(PrefsSandbox::Section("CardSettings#xyz", {{"GL_ARB_texture_env_dot3", "-1"}}));
    PlistPrefs::Get().LoadDefaults("defaults.plist");
    AttachCard();
    Windows::DWORD passes = 0;
    EXPECT_EQ(device->ValidateDevice(&passes), 0);
    EXPECT_EQ(passes, 1u);
    // The same device passed just before, so the refusal comes from this one operation, and
    // replacing it below makes validation pass again.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    EXPECT_EQ(device->ValidateDevice(&passes), Windows::kGenericFailure);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    EXPECT_EQ(device->ValidateDevice(&passes), 0) << "the card has the add extension";
    EXPECT_TRUE(trace.Has(Env(GL_COMBINE_RGB_ARB, GL_ADD_SIGNED_ARB)));
}
