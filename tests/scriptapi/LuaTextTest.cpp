// The text functions: pages of the text object's last layout, the text keys they write and read
// (with the module prototype's inherited values), colours, fonts and agents without a text object.
#include "render/Font.h"
#include "render/RenderObject_Text.h"
#include "scene/Node.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

using Results = std::vector<std::string>;

// Opens a room with two agents for each test: Sign inherits from the text module's prototype and
// gets a text object, while Plain has neither. Comparing them separates what depends on the object
// from what depends only on the property keys.
class LuaTextTest : public ComponentTest {
protected:
    void SetUp() override {
        RenderObject_Text::Initialize();
        // The prototype has to exist before the room opens, because Sign names module_text.prop as
        // its parent.
        RenderObject_Text::CreateModuleProperties();
        ASSERT_TRUE(OpenRoom({{"Sign", {"module_text.prop"}, Vector3()}, {"Plain", {}, Vector3()}}));
        ASSERT_NE(Component<RenderObject_Text>("Sign"), nullptr);
    }
    void TearDown() override { RenderObject_Text::Shutdown(); }

    // Counts lines, not matches: a line that contains the text twice still adds 1.
    size_t Errors(const std::string &text) const {
        size_t count = 0;
        for (const std::string &line : Lines("ScriptError"))
            count += line.find(text) != std::string::npos;
        return count;
    }
    // The agent must exist and have properties, as both results are dereferenced without a check.
    static PropertySet &Props(const char *agent) { return *Agent::FindAgent(agent)->GetProps().GetObject(); }
    static Color StoredColor(const char *key) {
        Color color;
        // EXPECT rather than ASSERT, because a fatal googletest assertion cannot be used in a
        // function that returns a value. A missing key is reported by name and the default colour
        // is returned.
        EXPECT_TRUE(Props("Sign").GetKeyValue(key, color, false)) << key;
        return color;
    }
};

TEST_F(LuaTextTest, PagesAreThoseOfTheLastLayout) {
    Run("TextSet('Sign', 'a\\nb\\nc')");
    // One line to a page turns the three lines of text into pages 0, 1 and 2.
    SetKey("Sign", "Text Max Lines To Display", 1);
    // Never laid out: every page is refused until the count lays the text out.
    Run("TextSetCurPage('Sign', 1)");
    EXPECT_EQ(Run("return TextGetCurPage('Sign')"), Results{"0"});
    // Asking for the number of pages lays the text out, which is why the same request for page 1
    // is accepted afterwards.
    EXPECT_EQ(Run("return TextGetNumPages('Sign')"), Results{"3"});
    Run("TextSetCurPage('Sign', 1)");
    EXPECT_EQ(Run("return TextGetCurPage('Sign')"), Results{"1"});
    // 2.7 is cut to page 2. Pages 3 and -1 are refused, not clamped: clamping the last call would
    // have ended on page 0.
    Run("TextSetCurPage('Sign', 2.7) TextSetCurPage('Sign', 3) TextSetCurPage('Sign', -1)");
    EXPECT_EQ(Run("return TextGetCurPage('Sign')"), Results{"2"});
    // No text object, or no agent: nil.
    EXPECT_EQ(Run("return TextGetNumPages('Plain'), TextGetCurPage('Plain'), TextGetNumPages('Nobody')"),
              (Results{"nil", "nil", "nil"}));
}

TEST_F(LuaTextTest, ColoursStartOpaqueBlackAndReadMissingFieldsAsZero) {
    Run("TextSetColor('Sign', {r = 1, g = 0.5, b = 0.25})");
    const Color color = StoredColor("Text Color");
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.g, 0.5f);
    EXPECT_EQ(color.a, 0.0f) << "no \"a\" field: alpha 0";
    // An argument that is not a table is reported, but the key is still written, with the opaque
    // black the colour starts from. A table replaces all four parts, so a missing alpha becomes 0,
    // not 1.
    Run("TextSetBackgroundColor('Sign', 'red')");
    EXPECT_EQ(Errors("Color parameter is not a lua table!"), 1u);
    const Color black = StoredColor("Text Background Color");
    EXPECT_EQ(black.r + black.g + black.b, 0.0f);
    EXPECT_EQ(black.a, 1.0f);
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(Component<RenderObject_Text>("Sign")->mColor.a, 0.0f) << "the object follows at the key pass";

    EXPECT_EQ(Run("local c = TextGetBackgroundColor('Sign') return c.r, c.a"), (Results{"0", "1"}));
    // Inherited from the module prototype until written.
    EXPECT_EQ(Run("local c = TextGetBackgroundColor('Sign') return c ~= nil"), Results{"true"});
}

TEST_F(LuaTextTest, KeysAreStoredWithOrWithoutATextObject) {
    // The number 5 is stored as the text "5". Plain has no text object, yet its keys are written
    // and can be read back.
    Run("TextSet('Sign', 5) TextSetWidth('Plain', 2) TextSet('Plain', 'hello')");
    EXPECT_EQ(Run("return TextGet('Sign'), TextGet('Plain')"), (Results{"5", "hello"}));
    // nil clears the text to an empty string, so reading it gives "" and not nil.
    Run("TextSet('Sign', nil)");
    EXPECT_EQ(Run("return TextGet('Sign')"), Results{""});
    float width = 0.0f;
    EXPECT_TRUE(Props("Plain").GetKeyValue("Text Width", width, false));
    EXPECT_EQ(width, 2.0f);

    // The prototype's default answers until the agent's own value shadows it; nil with no key in the chain.
    EXPECT_EQ(Run("return TextGetMinWidth('Sign'), TextGetMinWidth('Plain'), TextGetMinWidth('Nobody')"),
              (Results{"0", "nil", "nil"}));
    Run("TextSetMinWidth('Sign', 0.5) TextSetScale('Sign', 2) TextSetKerning('Sign', 1.5)");
    EXPECT_EQ(Run("return TextGetMinWidth('Sign')"), Results{"0.5"});

    d_bool background;
    Run("TextEnableBackground('Sign', 0)");
    ASSERT_TRUE(Props("Sign").GetKeyValue("Text Background", background, false));
    EXPECT_TRUE(background) << "0 is true in Lua";
    Run("TextEnableBackground('Sign', nil)");
    Props("Sign").GetKeyValue("Text Background", background, false);
    EXPECT_FALSE(background);

    PropertySet::CallPendingCallbacks();
    const RenderObject_Text *text = Component<RenderObject_Text>("Sign");
    // The minimum width of 0.5 arrives in the layout as 0.5 * 100 = 50, while scale and kerning
    // arrive unchanged.
    EXPECT_FLOAT_EQ(text->mLayout.mMinWidth, 50.0f);
    EXPECT_EQ(text->mScale, 2.0f);
    EXPECT_EQ(text->mLayout.mKerning, 1.5f);

    // A wrong count changes nothing and answers nothing.
    EXPECT_TRUE(Run("return TextGet('Sign', 1)").empty());
    EXPECT_EQ(Errors("(TextGet)Expected 1 arguments, but received 2 arguments"), 1u);
}

TEST_F(LuaTextTest, OnlyAFontThatLoadsReplacesTheOneInUse) {
    // Caching an empty font under its full name lets 'sign' resolve to sign.font without a file on
    // disk.
    mManager.AddCachedObject("sign.font", new Font, Describe<Font>());
    Run("TextSetFont('Sign', 'sign')");
    Handle<Font> font;
    ASSERT_TRUE(Props("Sign").GetKeyValue("Text Font", font, false));
    EXPECT_EQ(font.GetObjectName(), "sign.font");
    // No font of this name can be loaded, so the key keeps the handle to sign.font.
    Run("TextSetFont('Sign', 'nothing')");
    Props("Sign").GetKeyValue("Text Font", font, false);
    EXPECT_EQ(font.GetObjectName(), "sign.font");
}

} // namespace
