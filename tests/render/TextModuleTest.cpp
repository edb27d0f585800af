// The text module: which agents get a text object, the prototype's keys, and the subtitles'
// display through the text objects of agents.
#include "chore/PlaybackController.h"
#include "dialog/DialogTextDisplay.h"
#include "dialog/DialogUI.h"
#include "render/RenderObject_Text.h"
#include "scene/Node.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

class TextModuleTest : public ComponentTest {
protected:
    void SetUp() override {
        // The prototype has to be written before the room opens, since "Sign" names it as a
        // parent; "Plain" has no parents and serves as the counterexample.
        RenderObject_Text::Initialize();
        RenderObject_Text::CreateModuleProperties();
        ASSERT_TRUE(OpenRoom({{"Sign", {"module_text.prop"}, Vector3()}, {"Plain", {}, Vector3()}}));
    }
    void TearDown() override {
        RenderObject_Text::Shutdown();
        PlaybackController::KillAll();
    }

    // The prototype as written under the home directory's module folder.
    static PropertySet *Prototype(const char *name) {
        // The handle ends with this call, so callers borrow the set and must not delete it.
        Handle<PropertySet> set{String(name)};
        return set.GetObject();
    }
};

TEST_F(TextModuleTest, OnlyAgentsOfTheModuleGetOneTextObjectWithThePrototypesValues) {
    RenderObject_Text *text = Component<RenderObject_Text>("Sign");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Component<RenderObject_Text>("Plain"), nullptr);
    Ptr<Agent> sign = Agent::FindAgent("Sign");
    // Opening the room has already attached the text object; the same pointer afterwards shows
    // that this call neither replaced nor doubled it.
    RenderObject_Text::SetupAgent(sign);
    EXPECT_EQ(Component<RenderObject_Text>("Sign"), text) << "a second attach adds nothing";

    // Init ran every key once: the prototype's defaults replaced the constructor's.
    EXPECT_EQ(text->mLayout.mFlags, int32_t(TextLayout::eAlign_Center) | int32_t(RenderObject_Text::eFlag_Shadow));
    EXPECT_EQ(text->mLayout.mExtrudeX, 2.0f);
    EXPECT_EQ(text->mLayout.mMaxLines, 0);
    EXPECT_EQ(text->mPlaybackSpeed, 5.0f);
    EXPECT_EQ(text->mhFont.GetObjectName(), "Comic Sans MS_12.font");
    EXPECT_FLOAT_EQ(text->mBackgroundColor.g, 114.0f / 255.0f);

    PropertySet *prototype = Prototype("module_text.prop");
    ASSERT_NE(prototype, nullptr);
    Set<String> names;
    prototype->GetKeys(names, false);
    // Adding a key to the prototype or dropping one changes this count.
    EXPECT_EQ(names.size(), 21u);
    TextAlignmentType horizontal;
    EXPECT_TRUE(prototype->GetKeyValue("Text Alignment Horizontal", horizontal, false));
    // The bare number pins the stored value, so renumbering the enumerators fails here.
    EXPECT_EQ(horizontal.mAlignmentType, 2);
}

TEST_F(TextModuleTest, ADialogChoiceIsASelectableText) {
    // SetUp has already written the text prototype that this one names as its second parent.
    DialogUI::CreateModuleProperties();
    PropertySet *choice = Prototype("module_dialog_choice.prop");
    ASSERT_NE(choice, nullptr);
    // The size is asserted first because front and back of an empty list are undefined.
    ASSERT_EQ(choice->mParentList.size(), 2u);
    EXPECT_EQ(choice->mParentList.front().GetObjectName(), "module_selectable.prop");
    EXPECT_EQ(choice->mParentList.back().GetObjectName(), "module_text.prop");
    String text;
    EXPECT_TRUE(choice->GetKeyValue("Text String", text, false));
    EXPECT_EQ(text, "Dialog Choice");
    d_bool selectable;
    EXPECT_TRUE(choice->GetKeyValue("Game Selectable", selectable, false));
    EXPECT_TRUE(selectable);
}

TEST_F(TextModuleTest, SubtitlesBorrowTheTextObjectAndGiveItBack) {
    DialogTextDisplay *display = DialogTextDisplay::Get();
    ASSERT_NE(display, nullptr);
    // Zero means no display, both for an agent without a text object and for a name no agent has.
    EXPECT_EQ(display->Create("Plain"), 0) << "no text object, no display";
    EXPECT_EQ(display->Create("Nobody"), 0);
    // This is the text that must come back when the display is destroyed.
    SetKey("Sign", "Text String", String("Welcome"));
    RenderObject_Text *text = Component<RenderObject_Text>("Sign");

    const int32_t shown = display->Create("Sign");
    ASSERT_NE(shown, 0);
    display->SetText(shown, "Halt.");
    auto *controller = new PlaybackController;
    // Text, controller and visibility all pass straight through to the agent's own text object;
    // the display draws nothing separately.
    display->SetPlaybackController(shown, controller);
    display->SetVisible(shown, false);
    EXPECT_EQ(text->mLayout.mText, "Halt.");
    EXPECT_FALSE(text->mbDraw);
    EXPECT_EQ(text->mpController.get(), controller);
    display->SetVisible(shown, true);
    EXPECT_TRUE(text->mbDraw);

    display->Destroy(shown);
    EXPECT_EQ(text->mLayout.mText, "Welcome");
    EXPECT_EQ(text->mpController.get(), nullptr);
    // No reference is left once the display has gone, yet the controller can still be read:
    // reaching zero does not delete it at once.
    EXPECT_EQ(controller->mRefCount, 0);
    // An old number must be ignored, or a late subtitle would overwrite the restored text.
    display->SetText(shown, "gone");
    EXPECT_EQ(text->mLayout.mText, "Welcome") << "a destroyed display names nothing";

    // TearDown shuts the module down again after this, so a second Shutdown has to be harmless.
    RenderObject_Text::Shutdown();
    EXPECT_EQ(DialogTextDisplay::Get(), nullptr);
}

} // namespace
