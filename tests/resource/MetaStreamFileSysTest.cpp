#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

#include "meta/MetaFileSystem.h"
#include "meta/MetaStream.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "tests/resource/FileSysFixtures.h"

namespace fs = std::filesystem;

// Meta streams find, write and rewrite their files through the file system while it exists.
TEST(MetaStreamFileSys, StreamsGoThroughTheFileSystem) {
    ScratchFolder scratch;
    ScratchFolder::Write("prog/Sub/keep.txt", "");
    const fs::path prog = scratch.Path() / "prog";
    ASSERT_EQ(chdir(prog.c_str()), 0);
    TestConsole console;
    int32_t value = 0;
    {
        FileSysBase files;
        DirectoryWin32 home(fsfix::EnginePath(prog, true), true);
        files.AddDirectory(&home);
        files.SetHomeDirectory(&home);
        ASSERT_NE(MetaFileSystem::Installed(), nullptr);

        {
            MetaStream stream;
            ASSERT_TRUE(stream.Open(fsfix::EnginePath(prog / "Sub" / "deep.prop"), MetaStream::eMode_Write));
            value = 11;
            stream.serialize_number(value);
        }
        EXPECT_TRUE(fs::exists(prog / "Sub" / "deep.prop"));

        // Found by its file name alone, in the subfolder.
        MetaStream reader;
        ASSERT_TRUE(reader.Open("deep.prop", MetaStream::eMode_Read));
        reader.serialize_number(value);
        EXPECT_EQ(value, 11);
        reader.Close();

        // An unqualified name is rewritten where the file system finds it; a new one goes home.
        for (const char *name : {"deep.prop", "fresh.prop"}) {
            MetaStream stream;
            ASSERT_TRUE(stream.Open(name, MetaStream::eMode_Write));
            value = 22;
            stream.serialize_number(value);
            ASSERT_TRUE(stream.Close());
        }
        EXPECT_TRUE(fs::exists(prog / "fresh.prop"));
        EXPECT_FALSE(fs::exists(prog / "Sub" / "fresh.prop"));
        MetaStream again;
        ASSERT_TRUE(again.Open("deep.prop", MetaStream::eMode_Read));
        again.serialize_number(value);
        EXPECT_EQ(value, 22);
        EXPECT_EQ(String::GetPath(again.mFileName), fsfix::EnginePath(prog / "Sub", true));
    }
    // Without the file system the disk stand-in answers again: names are paths.
    EXPECT_EQ(MetaFileSystem::Installed(), nullptr);
    ASSERT_EQ(chdir(prog.c_str()), 0);
    MetaStream plain;
    EXPECT_TRUE(plain.Open("fresh.prop", MetaStream::eMode_Read));
}
