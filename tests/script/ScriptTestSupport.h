#pragma once
// What the script tests share: a console, a file system over a scratch folder (the game's data
// folder), a fresh Lua state per test, the test natives of ScriptTestNatives.cpp, and readers of
// the console lines of one channel.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DCArray.h"
#include "meta/IntrinsicOperations.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "script/LuaCallFrame.h"
#include "script/LuaCompat.h"
#include "script/ScriptGuard.h"
#include "script/ScriptHooks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptSandbox.h"
#include "tests/resource/FileSysFixtures.h"
#include "tests/support/PrefsSandbox.h"
#include "tests/support/ResourceFolderGuard.h"

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterIntrinsicToString();
        RegisterIntrinsicFromString();
        mData = std::make_unique<DirectoryWin32>(fsfix::EnginePath(mScratch.Path(), true), true);
        mFileSys.AddDirectory(mData.get());
        mFileSys.SetHomeDirectory(mData.get());
        // The scratch folder is the game's data folder, whose files the scripts may open.
        Bundle::SetResourceFolder(mScratch.Path().string());
        ScriptManager::Initialize();
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        ScriptManager::ForgetScriptNames();
        LuaCallFrame::EndRun();
        // A script that ended its game (os.exit) ends no later test's scripts.
        ScriptGuard::Reset();
        ScriptGuard::Shutdown();
        ScriptSandbox::SetWholeDebugLibrary(false);
        LuaCompat::ForgetExitStatus();
        ScriptHooks::Get() = ScriptHooks();
    }

    static lua_State *L() { return ScriptManager::GetLuaState(); }
    // The results of a command text, as texts.
    static std::vector<std::string> Run(const char *text) {
        const DCArray<String> results = ScriptManager::ExecuteCommand(text);
        std::vector<std::string> values;
        for (int32_t i = 0; i < results.mSize; ++i)
            values.emplace_back(results.mpStorage[i].c_str());
        return values;
    }
    // The finished lines of a channel (null: no channel) since the last call.
    std::vector<std::string> Take(const char *channel) {
        std::vector<std::string> lines;
        for (const String &line : fsfix::ChannelLines(mConsole, channel))
            lines.emplace_back(line.c_str());
        std::vector<std::string> fresh;
        size_t &seen = mSeen[channel ? channel : ""];
        for (size_t i = seen; i < lines.size(); ++i)
            fresh.push_back(lines[i]);
        seen = lines.size();
        return fresh;
    }
    static void Write(const std::string &name, const std::string &text) { ScratchFolder::Write(name, text); }

    PrefsSandbox mScratch;
    ResourceFolderGuard mResourceFolder;
    TestConsole mConsole;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mData;
    std::map<std::string, size_t> mSeen;
};

using Lines = std::vector<std::string>;
