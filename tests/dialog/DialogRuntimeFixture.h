#pragma once
// What the dialog runtime tests share: the dialog fixture with a Lua state, the dialog subsystem
// started, a dialog resource "talk.dlg" the tests fill, Lua callbacks that write what they are
// called with into a log, and the frame's steps in the engine's order.
#include <lua.hpp>

#include <string>

#include "chore/PlaybackController.h"
#include "dialog/ActorAgentMapper.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogSubsystem.h"
#include "dialog/DialogUI.h"
#include "dialog/Subtitle.h"
#include "script/Periodic.h"
#include "script/ProjectName.h"
#include "script/ScriptHooks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "tests/dialog/DialogFixture.h"

class DialogRuntimeFixture : public DialogFixture {
protected:
    DialogRuntimeFixture() {
        CreateDefaultDialogProps();
        ScriptManager::Initialize();
        DialogSubsystem::Initialize();
        lua_State *L = ScriptManager::GetLuaState();
        lua_register(L, "TestSelectChoice", &SelectChoice);
        lua_register(L, "TestStopDialog", &StopDialog);
        lua_register(L, "TestClearDialogs", &ClearDialogs);
        lua_register(L, "TestSetBranch", &SetBranch);
        lua_register(L, "TestWaitForDialog", &WaitForDialog);
        Run("log = {} function Log(text) log[#log + 1] = text end "
            "function Begin(id) Log('Begin(' .. id .. ')') end "
            "function End(id) Log('End(' .. id .. ')') end "
            "function Choice(id) Log('Choice(' .. id .. ')') end");
        DialogUI &ui = *DialogUI::Get();
        ui.SetDlgBeginCallback(String("Begin"));
        ui.SetDlgEndCallback(String("End"));
        ui.SetNewChoiceCallback(String("Choice"));
        mResource = new DialogResource();
        mResource->mResourceName = "talk.dlg";
        mManager.AddCachedObject("talk.dlg", mResource, Describe<DialogResource>());
        mhResource = Handle<DialogResource>(String("talk.dlg"));
        // The speakers of the tests' lines have agents (which the tests do not create).
        auto *mapper = new ActorAgentMapper();
        for (const char *actor : {"GUARD", "INNKEEPER", "PLAYER"})
            mapper->mActorAgentMap.SetKeyValue(actor, String(actor));
        mManager.AddCachedObject("game.aam", mapper, Describe<ActorAgentMapper>());
        Prefs().SetKeyValue("Actor to Agent Map", String("game.aam"));
    }

    ~DialogRuntimeFixture() override {
        // The dialog user interface, with its callback names, goes with the subsystem.
        DialogSubsystem::Shutdown();
        for (void (*set)(const String &) : {&Subtitle::SetCreateCallback, &Subtitle::SetDestroyCallback,
                                             &Subtitle::SetBeginSequenceCallback, &Subtitle::SetEndSequenceCallback})
            set(String());
        ProjectName() = String();
        mhResource = Handle<DialogResource>();
        PlaybackController::KillAll();
        ScriptManager::Shutdown();
        ScriptHooks::Get() = ScriptHooks();
        DialogManager &manager = DialogManager::Get();
        manager.mNextID = 1;
        manager.mActiveID = -1;
    }

    static DialogManager &Manager() { return DialogManager::Get(); }

    static std::string Run(const char *text) {
        const DCArray<String> results = ScriptManager::ExecuteCommand(String(text));
        return results.mSize > 0 ? std::string(results.mpStorage[0].c_str()) : std::string();
    }
    // The callbacks' log since the last call, entries joined by blanks.
    static std::string Log() {
        const std::string text = Run("(function() local t = table.concat(log, ' ') log = {} return t end)()");
        return text;
    }

    // One frame of the engine's world update, as far as dialogs take part in it.
    static void Frame(float dt = 0.1f) {
        PlaybackController::UpdateAll(dt);
        ScriptManager::Update(dt);
        DialogManager::Get().Update();
        Periodic::UpdateAll();
    }

    // A new dialog of the resource; its start branch exists.
    Ptr<DialogDialog> NewDialog(const char *name) {
        Ptr<DialogDialog> dialog = mResource->NewDialog();
        dialog->mName = name;
        return dialog;
    }
    // An exchange per entry, each speaking one line of the game database. The item gets an id of its
    // own, which names its runtime state.
    void AddExchanges(Ptr<DialogItem> item, std::initializer_list<int32_t> lines) {
        if (item->mUID == -1)
            item->mUID = ++mLastUID;
        for (int32_t id : lines)
            item->AddExchange()->AddLine()->mLangResProxy.mLangID = id;
    }

    static int SelectChoice(lua_State *L) {
        const int32_t id = static_cast<int32_t>(lua_tonumber(L, 1));
        const int32_t index = static_cast<int32_t>(lua_tonumber(L, 2));
        if (DialogInstance *instance = DialogManager::Get().GetDialogInstance(id))
            instance->SelectChoice(index);
        return 0;
    }
    static int StopDialog(lua_State *L) {
        DialogManager::Get().StopDialog(static_cast<int32_t>(lua_tonumber(L, 1)));
        return 0;
    }
    static int SetBranch(lua_State *L) {
        if (DialogInstance *instance = DialogManager::Get().GetDialogInstance(static_cast<int32_t>(lua_tonumber(L, 1))))
            instance->SetActiveBranch(String(lua_tostring(L, 2)), String(lua_tostring(L, 3)));
        return 0;
    }
    // Puts the calling script thread to sleep until the conversation ends.
    static int WaitForDialog(lua_State *L) {
        const int32_t id = static_cast<int32_t>(lua_tonumber(L, 1));
        lua_settop(L, 0);
        ScriptObject *thread = ScriptManager::GetCurrentThread();
        if (!thread)
            return 0;
        ScriptManager::SleepThreadOnDialog(thread, id);
        return lua_yield(L, 0);
    }
    static int ClearDialogs(lua_State *) {
        DialogManager::Get().Clear();
        return 0;
    }

    int32_t mLastUID = 0;
    DialogResource *mResource = nullptr;
    Handle<DialogResource> mhResource;
};
