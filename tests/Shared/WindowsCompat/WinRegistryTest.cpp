#include "Shared/WindowsCompat/WinRegistry.h"
#include "platform/CoreFoundation/AppPreferences.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/PrefsSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

using namespace Windows;

namespace {

constexpr LONG kFailed = -2020;

LONG SetString(HKEY key, const char *name, const char *text) {
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                         static_cast<DWORD>(std::strlen(text) + 1));
}

ConstPropertyListRef Environment() {
    ConstPropertyListRef user = AppPreferences::CopyValue("RegUser");
    return user ? user->Get("Environment") : nullptr;
}

} // namespace

TEST(WinRegistry, CreatingAKeyTwiceReportsCreatedThenOpened) {
    PrefsSandbox sandbox;
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Environment", 0, nullptr, 0, 0x2001F, nullptr, &key, &disposition), 0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ConstPropertyListRef environment = Environment();
    ASSERT_TRUE(environment && environment->Is(PropertyList::Kind::Dictionary));
    EXPECT_TRUE(environment->Dictionary().empty());

    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Environment", 0, nullptr, 0, 0x2001F, nullptr, &again, &disposition), 0);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_NE(again, key);

    ASSERT_EQ(SetString(key, "QUORVANE_USER_DIRECTORY", "/home/u/game"), 0);
    EXPECT_EQ(Environment()->Get("QUORVANE_USER_DIRECTORY")->Text(), "/home/u/game");
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_EQ(RegCloseKey(again), 0);
}

TEST(WinRegistry, ValuesWrittenSurviveARestartOfTheProcess) {
    PrefsSandbox sandbox;
    // The writing run is a copy of this program started anew, which runs this test again up to the
    // writes: it writes into this run's sandbox, named in the environment it inherits, and removes the
    // one it made itself. This process has not touched the registry yet.
    const char *const kWritersConfig = "WIN_REGISTRY_TEST_CONFIG";
    EnvironmentGuard restored({kWritersConfig});
    if (!std::getenv(kWritersConfig))
        setenv(kWritersConfig, sandbox.ConfigFolder().c_str(), 1);
    EXPECT_EXIT(
        {
            setenv("XDG_CONFIG_HOME", std::getenv(kWritersConfig), 1);
            AppPreferences::Forget();
            std::error_code ignored;
            std::filesystem::remove_all(sandbox.Path(), ignored);
            HKEY key = nullptr;
            RegCreateKey(HKEY_CURRENT_USER, "Environment", &key);
            SetString(key, "text", "kept");
            const int32_t number = -5;
            RegSetValueEx(key, "number", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), 4);
            RegSetValueEx(key, "bytes", 0, REG_BINARY, reinterpret_cast<const BYTE *>("\0\1\2"), 3);
            std::_Exit(RegCloseKey(key) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Environment", &key), 0);
    char text[16];
    DWORD type = 0, size = sizeof(text);
    ASSERT_EQ(RegQueryValueEx(key, "text", nullptr, &type, reinterpret_cast<BYTE *>(text), &size), 0);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(type, REG_SZ);
    int32_t number[2] = {0, 0};
    size = sizeof(number);
    ASSERT_EQ(RegQueryValueEx(key, "number", nullptr, &type, reinterpret_cast<BYTE *>(number), &size), 0);
    EXPECT_EQ(number[0], -5);
    EXPECT_EQ(size, 8u) << "the size of a number is left as given";
    EXPECT_EQ(type, REG_DWORD);
    BYTE bytes[3] = {9, 9, 9};
    size = sizeof(bytes);
    ASSERT_EQ(RegQueryValueEx(key, "bytes", nullptr, &type, bytes, &size), 0);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(bytes, "\0\1\2", 3), 0);
}

TEST(WinRegistry, RefusedCallsLeaveTheTreeAsItWas) {
    PrefsSandbox sandbox;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Missing", &key), kFailed);
    EXPECT_EQ(AppPreferences::CopyValue("RegUser"), nullptr);
    EXPECT_EQ(RegCreateKey(reinterpret_cast<HKEY>(uintptr_t{0x80000007}), "Environment", &key), kFailed);

    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Environment", &key), 0);
    const char text[] = "multi\0strings\0";
    EXPECT_EQ(RegSetValueEx(key, "list", 0, 7, reinterpret_cast<const BYTE *>(text), sizeof(text)), kFailed);
    const int16_t shortNumber = 1;
    EXPECT_EQ(RegSetValueEx(key, "short", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&shortNumber), 2), kFailed);
    EXPECT_TRUE(Environment()->Dictionary().empty());
    // A value is no key.
    ASSERT_EQ(SetString(key, "value", "x"), 0);
    HKEY sub = nullptr;
    EXPECT_EQ(RegOpenKey(key, "value", &sub), kFailed);
}

TEST(WinRegistry, QueriesHonourTheBufferSizesTheyAreGiven) {
    PrefsSandbox sandbox;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Environment", &key), 0);
    ASSERT_EQ(SetString(key, "five", "abcde"), 0);

    // Heap buffers of the exact size, so a write past them shows under ASan.
    auto five = std::make_unique<BYTE[]>(5);
    DWORD type = 0, size = 5;
    EXPECT_EQ(RegQueryValueEx(key, "five", nullptr, &type, five.get(), &size), kFailed);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, REG_SZ);
    auto six = std::make_unique<BYTE[]>(6);
    size = 6;
    EXPECT_EQ(RegQueryValueEx(key, "five", nullptr, nullptr, six.get(), &size), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(six.get()), "abcde");
    EXPECT_EQ(RegQueryValueEx(key, "five", nullptr, nullptr, six.get(), nullptr), kFailed);

    const int32_t number = 7;
    ASSERT_EQ(RegSetValueEx(key, "number", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), 4), 0);
    auto two = std::make_unique<BYTE[]>(2);
    size = 2;
    EXPECT_EQ(RegQueryValueEx(key, "number", nullptr, nullptr, two.get(), &size), kFailed);
    EXPECT_EQ(size, 2u);

    // Text without a terminator ends with the bytes given.
    const char unterminated[3] = {'x', 'y', 'z'};
    ASSERT_EQ(RegSetValueEx(key, "cut", 0, REG_SZ, reinterpret_cast<const BYTE *>(unterminated), 3), 0);
    EXPECT_EQ(Environment()->Get("cut")->Text(), "xyz");
    ASSERT_EQ(RegSetValueEx(key, "bytes", 0, REG_BINARY, reinterpret_cast<const BYTE *>("abcd"), 4), 0);
    size = 3;
    EXPECT_EQ(RegQueryValueEx(key, "bytes", nullptr, nullptr, six.get(), &size), kFailed);
    EXPECT_EQ(size, 4u);
}

TEST(WinRegistry, ClosingAKeyLeavesTheKeysOpenedBeneathItUsable) {
    PrefsSandbox sandbox;
    HKEY parent = nullptr, child = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software", &parent), 0);
    ASSERT_EQ(RegCreateKey(parent, "Game", &child), 0);
    EXPECT_EQ(RegCloseKey(parent), 0);
    EXPECT_EQ(RegCloseKey(parent), kFailed); // no longer open
    ASSERT_EQ(SetString(child, "late", "still reaches the root"), 0);
    EXPECT_EQ(AppPreferences::CopyValue("RegUser")->Get("Software")->Get("Game")->Get("late")->Text(),
              "still reaches the root");
    EXPECT_EQ(RegCloseKey(child), 0);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), 0);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software"), 0);
}
