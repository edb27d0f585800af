// The game's settings as the logo player reads them, and the one it reads: "ExtraRenderStuff".
#include "logo/Core/LogoPreferences.h"
#include "logo/Rendering/GL.h"
#include "logo/Rendering/Texture.h"
#include "platform/CoreFoundation/AppPreferences.h"
#include "tests/support/PrefsSandbox.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Puts the user's value of a key of "debug" into the application's preferences (null: none).
void SetUserDebugValue(const char *key, const char *value) {
    // Without a value the whole section is dropped and the key is not looked at, so the fixture
    // can pass null for both.
    if (!value) {
        AppPreferences::SetValue("debug", nullptr);
        return;
    }
    // The new dictionary holds this one key, so other keys of the section have no user value
    // afterwards. The check of "Other" further down depends on that.
    PropertyListRef section = PropertyList::NewDictionary();
    section->Set(key, PropertyList::NewString(value));
    AppPreferences::SetValue("debug", section.get());
}

class LogoPreferencesTest : public ::testing::Test {
protected:
    // A destructor's body runs before the members are destroyed, so the user's value is removed
    // while the sandbox still stands.
    ~LogoPreferencesTest() override { SetUserDebugValue(nullptr, nullptr); }
    PrefsSandbox sandbox;
};

} // namespace

TEST_F(LogoPreferencesTest, TheUsersValueWinsOverTheDefaultsWhichWinOverTheGivenDefault) {
    EXPECT_EQ(LogoPreferences::GetInt("debug", "ExtraRenderStuff", 1), 1) << "nothing set";
    // Both values are strings, and GetInt makes the numbers: "12x" is read up to the first
    // character that is not a digit.
    PrefsSandbox::WriteDefaults(PrefsSandbox::Section("debug", {{"ExtraRenderStuff", "0"}, {"Other", "12x"}}));
    EXPECT_EQ(LogoPreferences::GetInt("debug", "ExtraRenderStuff", 1), 0);
    EXPECT_EQ(LogoPreferences::GetInt("debug", "Other", 1), 12) << "the leading digits";
    EXPECT_EQ(LogoPreferences::GetInt("render", "ExtraRenderStuff", 5), 5) << "another section";
    SetUserDebugValue("ExtraRenderStuff", "3");
    EXPECT_EQ(LogoPreferences::GetInt("debug", "ExtraRenderStuff", 1), 3);
    EXPECT_EQ(LogoPreferences::GetInt("debug", "Other", 1), 12) << "a key the user has not set";
    // A null section finds nothing and gives back the caller's default.
    EXPECT_EQ(LogoPreferences::GetInt(nullptr, "ExtraRenderStuff", 7), 7);
}

TEST_F(LogoPreferencesTest, ExtraRenderStuffOffUsesNoTextureExtension) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no display";
    // SDL reads these attributes when it creates the window and context, so they must be set
    // first. A compatibility context is asked for because GL_GENERATE_MIPMAP is not part of the
    // core profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window *window = SDL_CreateWindow("logo", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    SDL_GL_MakeCurrent(window, context);

    // The probe asks GL, so the context must already be current. With no setting stored, the
    // extension is in use.
    Tovik::Texture::ProbeTextureExtensions();
    EXPECT_EQ(Tovik::Texture::GenerateMipmapParam(), uint32_t(GL_GENERATE_MIPMAP)) << "the display offers it";
    SetUserDebugValue("ExtraRenderStuff", "0");
    // The user's "0" is stored between the two probes, so the changed answer can come from the
    // setting alone: display and context are the same.
    Tovik::Texture::ProbeTextureExtensions();
    EXPECT_EQ(Tovik::Texture::GenerateMipmapParam(), 0u);

    // The findings belong to this context and are dropped before it is deleted, so no later test
    // starts from them.
    Tovik::Texture::ForgetTextureExtensions();
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}
