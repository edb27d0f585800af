#pragma once
// The render object of the text agent module: a string drawn in screen pixels at its agent's place
// on top of the scene, in a bitmap font, optionally over a bevelled background panel and with a drop
// shadow. Long texts wrap and split into pages; a page is chosen by a script or follows a bound
// playback controller, which also reveals the page's characters one after another. It is the agent
// node's unnamed object data; its layout (widths, lines, pages, glyph quads) is its TextLayout.
//
// The module's prototype "module_text.prop" declares 21 keys, each bound to a setter here: "Text
// Color", "Text Font", "Text Scale", "Non-Proportional Text Scale", "Text Kerning", "Text String",
// "Text Background", "Text Alignment Horizontal", "Text Alignment Vertical", "Text Shadow Height",
// "Text Background Color", "Text Width", "Text Min Width", "Text Min Height", "Text Extrude X",
// "Text Extrude Y", "Text Playback Speed", "Text Max Lines To Display", "Text Render Layer", "Text
// Dialog File", "Text Dialog Text Resource".
#include <cstdint>

#include "chore/PlaybackController.h"
#include "core/Color.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"
#include "render/Font.h"
#include "render/RenderObjectInterface.h"
#include "render/TextAlignmentType.h"
#include "render/TextLayout.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Agent;
class D3DShader;
class DialogResource;
class Scene;

class RenderObject_Text : public RenderObjectInterface {
public:
    enum : int32_t {
        eFlag_HorizontalMask = 0x7,
        eFlag_VerticalMask = 0x38,
        eFlag_Shadow = 0x40,
    };

    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

    explicit RenderObject_Text(Ptr<Scene> scene);
    ~RenderObject_Text() override;

    // Draws in every pass the scene makes.
    void Render(int32_t pass) override;
    void Init(Ptr<Agent> agent) override;

    // The key setters.
    void SetColor(const Color &color);
    void SetFont(Handle<Font> font);
    void SetScale(float scale) { mScale = scale; }
    void SetNonProportionalScale(Vector3 &scale) { mScaleNonProportional = scale; }
    void SetKerning(float kerning);
    void SetText(const String &text);
    void SetAlignmentHorizontal(TextAlignmentType alignment);
    void SetAlignmentVertical(TextAlignmentType alignment);
    void SetBackground(d_bool on);
    void SetBackgroundColor(const Color &color);
    void SetShadowHeight(float height);
    void SetWidth(float width);
    void SetMinWidth(float width);
    void SetMinHeight(float height);
    void SetExtrudeX(float extrude);
    void SetExtrudeY(float extrude);
    void SetMaxLinesToDisplay(const int &lines) { mLayout.mMaxLines = lines; }
    void SetPlaybackSpeed(const float &speed) { mPlaybackSpeed = speed; }
    void SetLayer(int layer) { SetRenderLayer(layer); }
    void SetDialogResource(Handle<DialogResource> dialog);
    void SetDialogTextName(String name);

    // Pages: a script's choice among the pages of the last layout, the current page, and the count
    // (laid out only when there is no layout yet).
    void SetCurPage(int32_t page);
    int32_t GetCurPage() const { return mLayout.mCurrentPage; }
    int32_t GetNumPages();
    // Binds a controller (holding a reference on it) whose time picks the page and reveals it; null unbinds.
    void SetPlaybackController(PlaybackController *controller);

    // The text module's set-up step and its prototype's writer.
    static void SetupAgent(Ptr<Agent> &agent);
    static void CreateModuleProperties();
    // The prototype's 21 keys with their defaults, in their order.
    static PropertySet ModuleProperties();
    // Start and end of text drawing: the module's slots, and the dialog runtime's text display.
    static void Initialize();
    static void Shutdown();

    static MetaClassDescription *InternalGetMetaClassDescription();

    Handle<Font> mhFont;
    d_bool mbDraw = d_bool(true);
    float mScale = 1.0f;
    Vector3 mScaleNonProportional = Vector3(1.0f, 1.0f, 1.0f);
    Color mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    float mShadowHeight = 2.0f;
    Color mBackgroundColor = Color(0.5f, 0.0f, 0.0f, 1.0f);
    float mPlaybackSpeed = 0.0f;
    Ptr<PlaybackController> mpController;
    // The string, flags, measures, pages and buffers.
    TextLayout mLayout;

private:
    // The font the layout measures with: the loaded font when its glyph table is usable.
    const Font *UsableFont();
    // The glyphs of the page to draw, after the reveal of a bound controller.
    int32_t RevealedGlyphs(int32_t page) const;
    // The panel, then the glyphs, through the "Text" program (none: the device draws nothing).
    void DrawBackground(D3DShader *shader, float x, float y, const Vector3 &scale);
    void DrawGlyphs(D3DShader *shader, const Color &color, float x, float y, const Vector3 &scale, int32_t glyphs);

    // The page the buffers were last built for.
    int32_t mBuiltPage = -1;
};
