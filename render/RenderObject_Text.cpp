/*
 * Draws an agent's text as bitmap glyphs in window pixels and feeds it from agent properties and
 * from dialog subtitles. Setters bound to property keys store values in the object and its
 * TextLayout, and many of them only mark the layout dirty. The next Render rebuilds the geometry,
 * projects the agent's position to the window and draws panel, shadow and glyphs in that order. A
 * bound playback controller moves the page and limits how many glyphs of it appear. Subtitles
 * reach the same objects through one file-local display that finds them by agent name. Initialize
 * hooks all this into the agent modules and the dialog runtime, and Shutdown unhooks it.
 */
#include "render/RenderObject_Text.h"

#include <cmath>

#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "core/Map.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogTextDisplay.h"
#include "meta/MetaHelpers.h"
#include "render/D3DPixelShader.h"
#include "render/D3DShader.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/GameWindowHooks.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"

using namespace Windows;

namespace {

constexpr int32_t kColorRegister = 9;
// DrawBackground passes these counts whatever the text, so they must match the panel the layout
// builds: 14 triangles read 42 indices.
constexpr int32_t kBackgroundVertices = 12;
constexpr int32_t kBackgroundTriangles = 14;

// The dialog runtime's subtitles shown on the text objects of agents: a subtitle borrows an
// agent's text object for its line and gives it back as it was when it lets go.
class TextObjectDisplay : public DialogTextDisplay {
public:
    // Returns 0 when the agent has no text object to borrow, so 0 is never a live id. The object
    // itself is not touched until the first setter call.
    int32_t Create(const String &agentName) override {
        if (!Find(agentName))
            return 0;
        // After INT32_MAX the count starts again at 1, and ids still in the map are passed over,
        // so a long-lived subtitle never shares its id with a new one.
        do {
            mNextID = mNextID == INT32_MAX ? 1 : mNextID + 1;
        } while (mShown.find(mNextID) != mShown.end());
        mShown[mNextID] = agentName;
        return mNextID;
    }
    // Gives the text object back: no controller, visible, and the string read again from the
    // agent's properties, since SetText overwrote the one in the layout. If the agent has gone,
    // only the entry is dropped.
    void Destroy(int32_t text) override {
        const auto found = mShown.find(text);
        if (found == mShown.end())
            return;
        if (RenderObject_Text *object = Find(found->second)) {
            object->SetPlaybackController(nullptr);
            object->mbDraw = d_bool(true);
            String own;
            if (PropertySet *props = object->mpAgent->GetProps().GetObject())
                props->GetKeyValue("Text String", own, true);
            // Without a property set the string is still empty here, so the subtitle's line is
            // cleared rather than left standing.
            object->SetText(own);
        }
        // The entry goes last because its agent name is needed for the lookup above.
        mShown.erase(found);
    }
    void SetText(int32_t text, const String &value) override {
        if (RenderObject_Text *object = Find(text))
            object->SetText(value);
    }
    void SetVisible(int32_t text, bool visible) override {
        if (RenderObject_Text *object = Find(text))
            object->mbDraw = d_bool(visible);
    }
    void SetPlaybackController(int32_t text, PlaybackController *controller) override {
        if (RenderObject_Text *object = Find(text))
            object->SetPlaybackController(controller);
    }

    // Forgets the borrowed objects without restoring them; Destroy is the call that restores.
    void Clear() { mShown.clear(); }

private:
    // The agent is looked up at every call: it may have gone since the subtitle took it.
    static RenderObject_Text *Find(const String &agentName) {
        Ptr<Agent> agent = Agent::FindAgent(agentName);
        Node *node = agent ? agent->GetNode() : nullptr;
        // Gives null if the agent, its node or the text object is missing, and the callers then do
        // nothing.
        return node ? node->GetObjData<RenderObject_Text>(String(), false) : nullptr;
    }
    // An id that is 0, unknown or already destroyed gives null, which makes the setters above
    // harmless no-ops for it.
    RenderObject_Text *Find(int32_t text) const {
        const auto found = mShown.find(text);
        return found == mShown.end() ? nullptr : Find(found->second);
    }

    // Holds names rather than object pointers, so an entry can outlive its agent without dangling.
    Map<int32_t, String> mShown;
    int32_t mNextID = 0;
};

TextObjectDisplay sDisplay;

// Sets the matrix kept by RenderDevice and the device's own transform together, so that the two
// agree.
void SetIdentity(D3DTRANSFORMSTATETYPE state, D3DXMATRIX &matrix) {
    D3DXMatrixIdentity(&matrix);
    RenderDevice::mpDevice->SetTransform(state, &matrix);
}

} // namespace

// These measures hold only until Init runs the property callbacks; an agent without properties
// keeps them.
RenderObject_Text::RenderObject_Text(Ptr<Scene> scene) : RenderObjectInterface(scene) {
    mLayout.mExtrudeX = 20.0f;
    mLayout.mExtrudeY = 20.0f;
    mLayout.mMaxLines = 2;
}

// The property set can outlive this object and holds callbacks to it, so they have to be removed
// first, or a later key change would call into freed memory.
RenderObject_Text::~RenderObject_Text() {
    if (mpAgent)
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(this);
    SetPlaybackController(nullptr);
}

void RenderObject_Text::Init(Ptr<Agent> agent) {
    RenderObjectInterface::Init(agent);
    PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr;
    if (!props)
        return;
    using R = RenderObject_Text;
    props->AddCallback<Color>("Text Color", this, &R::SetColor);
    props->AddCallback<Handle<Font>>("Text Font", this, &R::SetFont);
    // The two scales enter the world transform at draw time, so their setters store the value and
    // leave the layout alone.
    props->AddCallback<float>("Text Scale", this, &R::SetScale);
    props->AddCallback<Vector3>("Non-Proportional Text Scale", this, &R::SetNonProportionalScale);
    props->AddCallback<float>("Text Kerning", this, &R::SetKerning);
    props->AddCallback<String>("Text String", this, &R::SetText);
    props->AddCallback<TextAlignmentType>("Text Alignment Horizontal", this, &R::SetAlignmentHorizontal);
    props->AddCallback<TextAlignmentType>("Text Alignment Vertical", this, &R::SetAlignmentVertical);
    props->AddCallback<d_bool>("Text Background", this, &R::SetBackground);
    props->AddCallback<Color>("Text Background Color", this, &R::SetBackgroundColor);
    props->AddCallback<float>("Text Shadow Height", this, &R::SetShadowHeight);
    props->AddCallback<float>("Text Width", this, &R::SetWidth);
    props->AddCallback<float>("Text Min Width", this, &R::SetMinWidth);
    props->AddCallback<float>("Text Min Height", this, &R::SetMinHeight);
    props->AddCallback<float>("Text Extrude X", this, &R::SetExtrudeX);
    props->AddCallback<float>("Text Extrude Y", this, &R::SetExtrudeY);
    props->AddCallback<int>("Text Max Lines To Display", this, &R::SetMaxLinesToDisplay);
    props->AddCallback<float>("Text Playback Speed", this, &R::SetPlaybackSpeed);
    props->AddCallback<int>("Text Render Layer", this, &R::SetLayer);
    props->AddCallback<Handle<DialogResource>>("Text Dialog File", this, &R::SetDialogResource);
    props->AddCallback<String>("Text Dialog Text Resource", this, &R::SetDialogTextName);
    // Runs once everything is bound, so the agent's present values arrive through the same setters
    // as later changes.
    props->CallAllCallbacks(this);
}

// ---------------------------------------------------------------------------------------------
// Key setters

void RenderObject_Text::SetColor(const Color &color) {
    mColor = color;
    mLayout.mbLayoutDirty = true;
}

// The layout's raw font pointer belongs to the old font and is cleared at once. Render and
// GetNumPages set it again from the new handle before they use the layout.
void RenderObject_Text::SetFont(Handle<Font> font) {
    mhFont = font;
    mLayout.mpFont = nullptr;
    mLayout.mbLayoutDirty = true;
}

void RenderObject_Text::SetKerning(float kerning) {
    mLayout.mKerning = kerning;
    mLayout.mbLayoutDirty = true;
}

void RenderObject_Text::SetText(const String &text) {
    mLayout.mText = text;
    mLayout.mbLayoutDirty = true;
}

// Replaces only the low three bits: flags 0x51 with alignment 2 become 0x50 | 2 = 0x52. The new
// value is not masked, so it must have no bits outside 0x7, or it would switch on other flags.
void RenderObject_Text::SetAlignmentHorizontal(TextAlignmentType alignment) {
    mLayout.mFlags = alignment.mAlignmentType | (mLayout.mFlags & ~eFlag_HorizontalMask);
    mLayout.mbLayoutDirty = true;
}

// The value must already sit in bits 3 to 5 (mask 0x38), as it is merged without a shift.
void RenderObject_Text::SetAlignmentVertical(TextAlignmentType alignment) {
    mLayout.mFlags = alignment.mAlignmentType | (mLayout.mFlags & ~eFlag_VerticalMask);
    mLayout.mbLayoutDirty = true;
}

void RenderObject_Text::SetBackground(d_bool on) {
    if (on)
        mLayout.mFlags |= TextLayout::eFlag_Background;
    else
        mLayout.mFlags &= ~TextLayout::eFlag_Background;
    mLayout.mbLayoutDirty = true;
}

void RenderObject_Text::SetBackgroundColor(const Color &color) {
    mBackgroundColor = color;
    mLayout.mbLayoutDirty = true;
}

// The height is the shadow's offset in pixels, and below 0.1 the shadow is off. No rebuild is
// needed, because the shadow draws the same glyph buffers a second time at another place.
void RenderObject_Text::SetShadowHeight(float height) {
    mShadowHeight = height;
    // A height that is no number keeps the shadow on, as any comparison with it fails.
    if (height < 0.1f)
        mLayout.mFlags &= ~eFlag_Shadow;
    else
        mLayout.mFlags |= eFlag_Shadow;
}

// The key counts in hundreds of layout units: 3.0 gives 300 and wraps, while 0.05 gives 5, which
// is under the limit of 10 and leaves lines unwrapped. The default of 0 therefore means no
// wrapping.
void RenderObject_Text::SetWidth(float width) {
    mLayout.mWidth = width * 100.0f;
    if (mLayout.mWidth <= 10.0f)
        mLayout.mFlags &= ~TextLayout::eFlag_WordWrap;
    else
        mLayout.mFlags |= TextLayout::eFlag_WordWrap;
    mLayout.mbLayoutDirty = true;
}

// Uses the same factor of 100 as the width. A minimum above zero also lets Render draw the panel
// of an empty text.
void RenderObject_Text::SetMinWidth(float width) {
    mLayout.mMinWidth = width * 100.0f;
    mLayout.mbLayoutDirty = true;
}

void RenderObject_Text::SetMinHeight(float height) {
    mLayout.mMinHeight = height * 100.0f;
    mLayout.mbLayoutDirty = true;
}

// Negative values become 0, and so does a value that is no number, because fmax returns its other
// argument. The layout is rebuilt only when the stored value really changes.
void RenderObject_Text::SetExtrudeX(float extrude) {
    const float stored = std::fmax(0.0f, extrude);
    if (stored != mLayout.mExtrudeX) {
        mLayout.mExtrudeX = stored;
        mLayout.mbLayoutDirty = true;
    }
}

void RenderObject_Text::SetExtrudeY(float extrude) {
    const float stored = std::fmax(0.0f, extrude);
    if (stored != mLayout.mExtrudeY) {
        mLayout.mExtrudeY = stored;
        mLayout.mbLayoutDirty = true;
    }
}

void RenderObject_Text::SetDialogResource(Handle<DialogResource> dialog) {
    mLayout.mhDialog = dialog;
    mLayout.mbLayoutDirty = true;
}

void RenderObject_Text::SetDialogTextName(String name) {
    mLayout.mDialogTextName = name;
    mLayout.mbLayoutDirty = true;
}

// ---------------------------------------------------------------------------------------------
// Pages

void RenderObject_Text::SetCurPage(int32_t page) {
    // Only pages of the last layout count: before the first layout there are none.
    if (page == mLayout.mCurrentPage || page < 0 || page > mLayout.mPageStarts.mSize - 2)
        return;
    // The page starts hold one closing entry beyond the last page, hence the 2 in the check: three
    // pages make four entries, and pages 0 to 2 are accepted.
    mLayout.mCurrentPage = page;
    mLayout.mbLayoutDirty = true;
}

int32_t RenderObject_Text::GetNumPages() {
    // The count may need a layout, and a layout measures with this font, so the pointer is
    // refreshed first. It may be null.
    mLayout.mpFont = UsableFont();
    return mLayout.GetNumPages();
}

// The object uses the controller to reveal glyphs and the layout uses it to choose the page. Both
// must hold the same one, so bind through this method and not through the fields.
void RenderObject_Text::SetPlaybackController(PlaybackController *controller) {
    mpController = controller;
    mLayout.mpController = controller;
}

// At least one texture page is required because Render binds the first one without a further
// check.
const Font *RenderObject_Text::UsableFont() {
    const Font *font = mhFont.GetObject();
    return font && font->IsValid() && font->mTexturePages.mSize > 0 ? font : nullptr;
}

// Compares the share of playback time gone with the share of the text the page covers. With 100
// characters, a page from 20 to 60, time 3 of 10 and speed 1, that is (0.3 - 0.2) / (0.6 - 0.2) *
// 40 = 10 glyphs. At speed 5 the result is 50, more than the page holds, so all 40 show.
int32_t RenderObject_Text::RevealedGlyphs(int32_t page) const {
    const DCArray<int32_t> &starts = mLayout.mPageStarts;
    // The entry after the page is read as its end, so it must exist too. Page -1 and a layout
    // without pages show nothing.
    if (page < 0 || page + 1 >= starts.mSize)
        return 0;
    const int32_t first = starts.mpStorage[page], next = starts.mpStorage[page + 1];
    int32_t glyphs = next - first;
    const float length = mpController ? mpController->GetLength() : 0.0f;
    const float characters = static_cast<float>(mLayout.mText.size());
    // A controller of no length (or a page of no share) reveals the whole page at once.
    if (mpController && length > 0.0f && characters > 0.0f && next > first) {
        const float share = mpController->GetTime() / length;
        const float start = static_cast<float>(first) / characters, end = static_cast<float>(next) / characters;
        // A time before the page's start gives a negative number. The negated test below turns
        // that into no glyphs, and does the same for a result that is no number, which must not
        // reach the integer cast.
        const float revealed = (share - start) / (end - start) * mPlaybackSpeed * static_cast<float>(glyphs);
        if (!(revealed >= 0.0f))
            glyphs = 0;
        else if (revealed < static_cast<float>(glyphs))
            glyphs = static_cast<int32_t>(revealed);
    }
    // The buffers may hold fewer quads than the page has characters, and the draw must not run
    // past them.
    return glyphs < mLayout.mGlyphQuadCount ? glyphs : mLayout.mGlyphQuadCount;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void RenderObject_Text::Render(int32_t) {
    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    Camera *camera = mpAgent ? mpAgent->GetViewCamera() : nullptr;
    int32_t width = 0, height = 0;
    if (!mbDraw || !RenderDevice::mpDevice || !node || !camera)
        return;
    // The size hook is optional, and a window with no area gives no projection, so either case
    // skips the frame, as does a font that is not ready.
    const Font *font = UsableFont();
    if (!font || !GameWindowHooks::Get().clientSize || !GameWindowHooks::Get().clientSize(width, height) ||
        width <= 0 || height <= 0)
        return;
    mLayout.mpFont = font;

    // The controller can turn the page without any setter running, so the page is compared with
    // the one last built as well as testing the dirty flag.
    const int32_t page = mLayout.GetCurrentPage();
    if (mLayout.mbLayoutDirty || page != mBuiltPage) {
        mLayout.BuildGeometry();
        mBuiltPage = page;
    }
    const bool background = (mLayout.mFlags & TextLayout::eFlag_Background) != 0;
    // An empty text still draws when its panel is on and has a minimum width or height.
    if (mLayout.mText.empty() &&
        !(background && (mLayout.mMinWidth >= 1e-6f || mLayout.mMinHeight >= 1e-6f)))
        return;
    // Before a controller's start there is no page: the last page drawn stays the current one.
    if (page >= 0)
        mLayout.mCurrentPage = page;

    RenderDevice::SetCamera(camera);
    RenderDevice::SetRenderState(D3DRS_CLIPPING, 1);
    RenderDevice::SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 1);
    // Without depth writes the shadow cannot hide the glyphs drawn over it, and the text leaves
    // nothing in the depth buffer for later draws to fail against.
    RenderDevice::SetRenderState(D3DRS_ZWRITEENABLE, 0);
    RenderDevice::SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // An unfiltered font is sampled by nearest texel, which keeps its pixel edges hard.
    const int32_t filter = font->mbFiltered ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    RenderDevice::SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    RenderDevice::SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    RenderDevice::SetTextureStageState(0, D3DTSS_MIPFILTER, filter);
    RenderDevice::SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    RenderDevice::SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    D3DShader *shader = D3DShader::FindShader(String("Text"));
    RenderDevice::SetVertexShader(shader);
    RenderDevice::ApplyDefaultPixelShader();

    // The anchor: the agent's origin, or with a vertical alignment the middle, top or bottom of
    // its selection box.
    Vector3 anchor;
    const int32_t flags = mLayout.mFlags;
    if (flags & eFlag_VerticalMask)
        if (Selectable *selectable = node->GetObjData<Selectable>(String(), false)) {
            const BoundingBox &box = selectable->mBoundingBox;
            // For a box from y 0 to 1.8 this gives the middle, 0.9; Top adds 0.9 to reach 1.8 and
            // Bottom subtracts 0.9 to reach 0. Without a Selectable the origin stays. The box's x
            // and z are not used.
            anchor.y += (box.mMin.y + box.mMax.y) / 2.0f;
            if (flags & TextLayout::eAlign_Top)
                anchor.y += (box.mMax.y - box.mMin.y) / 2.0f;
            else if (flags & TextLayout::eAlign_Bottom)
                anchor.y -= (box.mMax.y - box.mMin.y) / 2.0f;
        }
    const Transform &world = node->GetWorldTransform();
    Vector3 screen = camera->WorldToScreen(anchor * world.mRot + world.mTrans);
    // The camera's result is a fraction of the window measured from the top, while the projection
    // below has y upward. At 0.25 from the top of a 720 pixel window the text sits at 0.75 * 720 =
    // 540.
    screen.y = 1.0f - screen.y;

    // Screen pixels from the bottom-left corner, y upward.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // One unit is now one pixel. This replaces the camera's projection in the shared device state,
    // so later drawing in the scene has to set its camera again.
    D3DXMatrixOrthoOffCenterLH(&RenderDevice::mProjection, 0.0f, w, 0.0f, h, 0.01f, 100.0f);
    RenderDevice::mpDevice->SetTransform(D3DTS_PROJECTION, &RenderDevice::mProjection);
    // The position is already projected, so the camera's view must not be applied to it a second
    // time.
    SetIdentity(D3DTS_VIEW, RenderDevice::mView);
    SetIdentity(D3DTS_WORLD, RenderDevice::mWorld);

    const Vector3 scale = mScaleNonProportional * mScale;
    if (background)
        DrawBackground(shader, w * screen.x, h * screen.y, scale);

    RenderDevice::SetAlphaMode(1);
    // Only the first texture page is bound, so every glyph drawn takes its image from there.
    RenderDevice::SetTexture(0, const_cast<D3DTexture *>(&font->mTexturePages.mpStorage[0]));
    RenderDevice::SetIndices(&mLayout.mGlyphIndices);
    RenderDevice::SetStreamSource(0, &mLayout.mGlyphPositions);
    RenderDevice::SetStreamSource(1, &mLayout.mGlyphTexCoords);
    // Takes the layout's current page and not the local one, which may be -1 before the controller
    // starts.
    const int32_t glyphs = RevealedGlyphs(mLayout.mCurrentPage);
    // The shadow goes first so that the text covers it. It is black with the text's own alpha,
    // moved right and down, and shows the same number of glyphs.
    if (flags & eFlag_Shadow)
        DrawGlyphs(shader, Color(0.0f, 0.0f, 0.0f, mColor.a), w * screen.x + mShadowHeight,
                   h * screen.y - mShadowHeight, scale, glyphs);
    DrawGlyphs(shader, mColor, w * screen.x, h * screen.y, scale, glyphs);
    // Leaves no stream of the device bound to this object's buffers, which change with its layout.
    RenderDevice::SetStreamSource(0, nullptr);
    RenderDevice::SetStreamSource(1, nullptr);
}

void RenderObject_Text::DrawBackground(D3DShader *shader, float x, float y, const Vector3 &scale) {
    // A layout that built no panel (no page to show) has nothing to draw.
    if (!mLayout.mBackgroundIndices.mpD3DIndexBuffer || !mLayout.mBackgroundPositions.mpD3DVertexBuffer)
        return;
    RenderDevice::SetAlphaMode(1);
    RenderDevice::SetTexture(0, nullptr);
    RenderDevice::SetIndices(&mLayout.mBackgroundIndices);
    RenderDevice::SetStreamSource(0, &mLayout.mBackgroundPositions);
    RenderDevice::SetStreamSource(1, &mLayout.mBackgroundTexCoords);
    // The same position and scale as the glyphs get, so panel and text stay aligned at any scale.
    RenderDevice::SetWorldTransform(Vector3(x, y, 0.0f), Quaternion(), scale);
    if (shader)
        shader->Apply(mpAgent, ShaderParams(), false);
    RenderDevice::SetVertexShaderConstant(kColorRegister, mBackgroundColor.r, mBackgroundColor.g, mBackgroundColor.b,
                                          mBackgroundColor.a);
    RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kBackgroundVertices, 0, kBackgroundTriangles);
}

// Relies on Render having bound the texture, indices and both glyph streams, which lets the shadow
// and the text share one setup.
void RenderObject_Text::DrawGlyphs(D3DShader *shader, const Color &color, float x, float y, const Vector3 &scale,
                                   int32_t glyphs) {
    RenderDevice::SetVertexShaderConstant(kColorRegister, color.r, color.g, color.b, color.a);
    RenderDevice::SetWorldTransform(Vector3(x, y, 0.0f), Quaternion(), scale);
    if (shader)
        shader->Apply(mpAgent, ShaderParams(), false);
    // Each glyph is a quad of 4 vertices and 2 triangles, so 10 glyphs draw 40 vertices and 20
    // triangles. Quads beyond the count stay in the buffers undrawn, which is how the reveal works
    // without a rebuild.
    if (glyphs > 0)
        RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4 * glyphs, 0, 2 * glyphs);
}

// ---------------------------------------------------------------------------------------------
// The module

void RenderObject_Text::SetupAgent(Ptr<Agent> &agent) {
    // Only agents that inherit from the text prototype get an object, and a node that already has
    // one keeps it, so running the step twice is harmless.
    if (!agent || !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_Text)))
        return;
    Node *node = agent->GetNode();
    if (!node || node->GetObjData<RenderObject_Text>(String(), false))
        return;
    // The object is initialised before it is attached; from then on the node holds it, and nothing
    // here deletes it.
    auto *object = new RenderObject_Text(Ptr<Scene>(agent->GetScene()));
    object->Init(agent);
    node->AddObjData(object, String());
}

// These values differ from the ones the object is constructed with, such as an extrusion of 2
// against 20, and replace them when Init runs the callbacks.
PropertySet RenderObject_Text::ModuleProperties() {
    PropertySet set;
    set.SetKeyValue("Text Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue("Text Font", Handle<Font>(String("Comic Sans MS_12.font")));
    set.SetKeyValue("Text Scale", 1.0f);
    set.SetKeyValue("Non-Proportional Text Scale", Vector3(1.0f, 1.0f, 1.0f));
    set.SetKeyValue("Text Kerning", 1.0f);
    set.SetKeyValue("Text String", String());
    set.SetKeyValue("Text Background", d_bool(false));
    set.SetKeyValue("Text Alignment Horizontal", TextAlignmentType(TextLayout::eAlign_Center));
    // No vertical bits are set, so Render anchors the text at the agent's origin and ignores the
    // selection box.
    set.SetKeyValue("Text Alignment Vertical", TextAlignmentType(0));
    set.SetKeyValue("Text Shadow Height", 1.0f);
    set.SetKeyValue("Text Background Color", Color(70.0f / 255.0f, 114.0f / 255.0f, 215.0f / 255.0f, 1.0f));
    set.SetKeyValue("Text Width", 0.0f);
    set.SetKeyValue("Text Min Width", 0.0f);
    set.SetKeyValue("Text Min Height", 0.0f);
    set.SetKeyValue("Text Extrude X", 2.0f);
    set.SetKeyValue("Text Extrude Y", 2.0f);
    // At 5 a page is complete after a fifth of its share of the playback time and stands in full
    // for the rest.
    set.SetKeyValue("Text Playback Speed", 5.0f);
    set.SetKeyValue("Text Max Lines To Display", 0);
    set.SetKeyValue("Text Render Layer", 0);
    set.SetKeyValue("Text Dialog File", Handle<DialogResource>());
    set.SetKeyValue("Text Dialog Text Resource", String());
    return set;
}

void RenderObject_Text::CreateModuleProperties() {
    PropertySet set = ModuleProperties();
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_Text), set);
}

void RenderObject_Text::Initialize() {
    AgentModules::SetSetupStep(AgentModules::eSetup_Text, &RenderObject_Text::SetupAgent);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Text, &RenderObject_Text::CreateModuleProperties);
    DialogTextDisplay::Install(&sDisplay);
    // Property sets find the classes of their values by name among the descriptions built.
    MetaClassDescription_Typed<RenderObject_Text>::GetMetaClassDescription();
    MetaClassDescription_Typed<TextAlignmentType>::GetMetaClassDescription();
    MetaClassDescription_Typed<Font>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<Font>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<DialogResource>>::GetMetaClassDescription();
}

void RenderObject_Text::Shutdown() {
    AgentModules::SetSetupStep(AgentModules::eSetup_Text, nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Text, nullptr);
    // Takes the display out only if it is still this one, so a display installed later by other
    // code stays in place.
    if (DialogTextDisplay::Get() == &sDisplay)
        DialogTextDisplay::Install(nullptr);
    sDisplay.Clear();
}

// ---------------------------------------------------------------------------------------------
// Reflection

MetaClassDescription *RenderObject_Text::InternalGetMetaClassDescription() {
    using R = RenderObject_Text;
    return MetaHelpers::Register<R>([](MetaClassDescription &description) {
        // The storages are static so that what the description is given outlives this call.
        static MetaHelpers::MemberStorage<int32_t> flags;
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        static MetaHelpers::MemberStorage<Handle<Font>> font;
        static MetaHelpers::MemberStorage<d_bool> draw;
        static MetaHelpers::MemberStorage<String> text;
        static MetaHelpers::MemberStorage<float> scale;
        static MetaHelpers::MemberStorage<Vector3> nonProportional;
        static MetaHelpers::MemberStorage<Color> color;
        // The flags and the text lie inside the layout but are described as direct members, so
        // their offsets are sums: a layout at 200 with flags at 16 would give 216.
        const int32_t layout = MetaHelpers::MemberOffset<R>(&R::mLayout);
        MetaHelpers::AddMember(description, flags, "mFlags",
                               layout + MetaHelpers::MemberOffset<TextLayout>(&TextLayout::mFlags));
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<R>(&R::mpAgent));
        MetaHelpers::AddMember(description, font, "mhFont", MetaHelpers::MemberOffset<R>(&R::mhFont));
        MetaHelpers::AddMember(description, draw, "mbDraw", MetaHelpers::MemberOffset<R>(&R::mbDraw));
        MetaHelpers::AddMember(description, text, "mText",
                               layout + MetaHelpers::MemberOffset<TextLayout>(&TextLayout::mText));
        MetaHelpers::AddMember(description, scale, "mScale", MetaHelpers::MemberOffset<R>(&R::mScale));
        MetaHelpers::AddMember(description, nonProportional, "mScaleNonProportional",
                               MetaHelpers::MemberOffset<R>(&R::mScaleNonProportional));
        MetaHelpers::AddMember(description, color, "mColor", MetaHelpers::MemberOffset<R>(&R::mColor));
    });
}

namespace {} // namespace

MetaClassDescription *TextAlignmentType::InternalGetMetaClassDescription() {
    // The one described member is the integer whose bits the alignment setters merge into the
    // layout's flags.
    return MetaHelpers::Register<TextAlignmentType>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<int> type;
        static MetaOperationDescription panel;
        MetaHelpers::AddMember(description, type, "mAlignmentType",
                               MetaHelpers::MemberOffset<TextAlignmentType>(&TextAlignmentType::mAlignmentType));
        MetaHelpers::InstallOperation(description, panel, MetaOp_AddToPanel, &MetaHelpers::AddNothingToPanel);
    });
}
