#include "Shared/WindowsCompat/WinProfile.h"
#include "platform/CoreFoundation/AppPreferences.h"
#include "tests/support/PrefsSandbox.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Windows;

TEST(WinProfile, OnlyTheFileNameOfAnIniFileCounts) {
    PrefsSandbox sandbox;
    ASSERT_EQ(WritePrivateProfileString("Video", "Width", "1024", "/x/settings.ini"), TRUE);
    char buffer[32];
    EXPECT_EQ(GetPrivateProfileString("Video", "Width", "0", buffer, sizeof(buffer), "/y/settings.ini"), 4u);
    EXPECT_STREQ(buffer, "1024");
    EXPECT_EQ(GetPrivateProfileInt("Video", "Width", 0, "C:\\game\\settings.ini"), 1024);
    ConstPropertyListRef section = AppPreferences::CopyValue("settings.ini#Video");
    ASSERT_TRUE(section);
    EXPECT_EQ(section->Get("Width")->Text(), "1024");
}

TEST(WinProfile, ValuesComeFromTheUserThenDefaultsPlistThenTheDefault) {
    PrefsSandbox sandbox;
    PrefsSandbox::WriteDefaults(PrefsSandbox::Section("game.ini#Audio", {{"Volume", "80"}}));
    char buffer[32];
    EXPECT_EQ(GetPrivateProfileString("Audio", "Volume", "0", buffer, sizeof(buffer), "game.ini"), 2u);
    EXPECT_STREQ(buffer, "80");
    EXPECT_EQ(GetPrivateProfileInt("Video", "Height", 640, "game.ini"), 640);
    EXPECT_EQ(GetPrivateProfileString("Video", "Height", nullptr, buffer, sizeof(buffer), "game.ini"), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST(WinProfile, AShortBufferGetsTheCutValueAndTheFullLength) {
    PrefsSandbox sandbox;
    ASSERT_EQ(WritePrivateProfileString("Paths", "Saves", "a-rather-long-folder", "game.ini"), TRUE);
    auto buffer = std::make_unique<char[]>(5); // exactly 5 bytes, so an overrun shows under ASan
    EXPECT_EQ(GetPrivateProfileString("Paths", "Saves", "", buffer.get(), 5, "game.ini"), 20u);
    EXPECT_STREQ(buffer.get(), "a-ra");
    EXPECT_EQ(WritePrivateProfileString("Paths", "Saves", nullptr, "game.ini"), FALSE);
}
