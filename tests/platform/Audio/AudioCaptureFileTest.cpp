#include "platform/Audio/AudioCaptureFile.h"

#include <gtest/gtest.h>

#include "tests/support/EnvironmentGuard.h"
#include "tests/support/ScratchFolder.h"

// The wave writer's file is its "[wave]" section's "file", as OpenAL Soft reads its configuration:
// the same key of another section, a comment and a relative path name none.
TEST(AudioCaptureFile, TheWaveWritersFileIsItsSectionsAbsoluteFile) {
    const ScratchFolder scratch;
    const struct {
        const char *config; // null: no ALSOFT_CONF
        const char *file;
    } cases[] = {
        {nullptr, ""},
        {"[general]\nfrequency=22050\n[wave]\nfile=/tmp/out.wav\n", "/tmp/out.wav"},
        {"[wave]\n  file =  /tmp/spaced.wav  # where the tests read it\n", "/tmp/spaced.wav"},
        {"[general]\nfile=/tmp/general.wav\n", ""},
        {"[wave]\nfile=/tmp/first.wav\n[pulse]\nfile=/tmp/other.wav\n", "/tmp/first.wav"},
        {"[wave]\nfile=relative.wav\n", ""},
        {"[wave]\n# file=/tmp/commented.wav\n", ""},
    };
    EnvironmentGuard environment({"ALSOFT_CONF"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.config ? c.config : "(no configuration)");
        ScratchFolder::Write("alsoft.conf", c.config ? c.config : "");
        EnvironmentGuard::Put("ALSOFT_CONF", c.config ? (scratch.Path() / "alsoft.conf").c_str() : nullptr);
        EXPECT_EQ(AudioCaptureFile::Path(), c.file);
    }
}
