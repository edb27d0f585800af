// Extension answers per context, with the card section's overrides.
#include "Shared/Elements/PlistPrefs.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/CardSettings.h"
#include "tests/support/GLTrace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"

#include <gtest/gtest.h>

// Checks how CardSettings derives a preference section from the GL version string and lets that
// section overrule the context's extension list. SectionFor turns the string into a name, Load
// applies it for one context, and HasExtension lets an override win over the list. The list is
// kept after its first read, so later questions need no GL.
TEST(CardSettings, TheSectionIsTheVendorWordAfterTheVersion) {
    const struct {
        const char *version;
        const char *section;
    } cases[] = {
        {"2.0 NVIDIA-1.5.48", "CardSettings#nvidia"},
        {"1.2 APPLE-1.4.56", "CardSettings#apple"},
        {"1.5 Xyz-1.3", "CardSettings#xyz"},
        {"2.1", "CardSettings#"},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "CardSettings#"},
        {"1.5\t\r\nATI-1.3.36", "CardSettings#ati"},
        {nullptr, "CardSettings#"},
    };
    // The vendor word is lower-cased and cut at the hyphen, and tabs and line breaks before it are
    // skipped. With no word after the version, a bracket there or a null string, the suffix stays
    // empty.
    for (const auto &c : cases)
        EXPECT_EQ(CardSettings::SectionFor(c.version), c.section) << (c.version ? c.version : "null");
}

TEST(CardSettings, ASettingsObjectWithoutAContextAnswersFalse) {
    GLTrace trace;
    // The list does hold the name, so the false answer below comes from the missing context, not
    // from a missing extension.
    trace.strings[GL_EXTENSIONS] = "GL_ARB_texture_env_dot3";
    CardSettings settings;
    EXPECT_EQ(settings.SectionName(), "CardSettings#default");
    EXPECT_FALSE(settings.HasExtension("GL_ARB_texture_env_dot3"));
    EXPECT_EQ(trace.Count("glGetString"), 0u);
}

TEST(CardSettings, PreferencesForceExtensionsOnAndOff) {
    PrefsSandbox sandbox;
    // Each override contradicts the list set below: the one forced off is listed and the one
    // forced on is not.
    PrefsSandbox::WriteDefaults(PrefsSandbox::Section("logging", {{"default", "1"}}) +
                                PrefsSandbox::Section("CardSettings#xyz", {{"GL_ARB_texture_env_dot3", "-1"},
                                                                           {"GL_EXT_texture_env_add", "1"}}));
    PlistPrefs::Get().LoadDefaults("defaults.plist");
    LogCapture log;
    GLTrace trace;
    trace.strings[GL_VERSION] = "1.5 Xyz-1.3";
    // GL_ARB_texture_env is the start of two listed names, so a plain substring search would
    // wrongly find it.
    trace.strings[GL_EXTENSIONS] = "GL_ARB_multitexture GL_ARB_texture_env_dot3 GL_ARB_texture_env_dot3x";
    int a = 0;
    CardSettings settings;
    settings.Load(GLContextRef::FromOther(&a));
    EXPECT_EQ(settings.SectionName(), "CardSettings#xyz");
    // The key only helps to follow a run: a debug line, which a clean run does not show.
    EXPECT_EQ(log.Lines().back(), "DEBUG [CardSettings] Key: CardSettings#xyz");

    EXPECT_FALSE(settings.HasExtension("GL_ARB_texture_env_dot3")) << "-1 forces it off";
    EXPECT_TRUE(settings.HasExtension("GL_EXT_texture_env_add")) << "1 forces it on";
    EXPECT_TRUE(settings.HasExtension("GL_ARB_multitexture"));
    EXPECT_FALSE(settings.HasExtension("GL_ARB_texture_env")) << "whole names only";
    EXPECT_EQ(trace.Count("glGetString(0x1F03)"), 1u) << "the list is read once";
    // Clearing the trace shows that Supports answers from the kept list without a single GL call.
    trace.Clear();
    EXPECT_TRUE(settings.Supports("GL_ARB_multitexture"));
    EXPECT_TRUE(trace.Calls().empty());
}
