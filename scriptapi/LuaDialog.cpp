// The category "LuaDialog": script functions that start, continue, stop and wait on dialogs and
// solo items, read and select the choices on offer, set start branches, read a dialog resource's
// texts, advance lines, clear the runtime state and name the dialog user interface's Lua functions.
#include <lua.hpp>

#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogText.h"
#include "dialog/DialogUI.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "scriptapi/LuaArguments.h"
#include "scriptapi/LuaMedia.h"

// Connects Lua scripts to the dialog system, with DialogManager running and finding instances by
// integer id and DialogUI keeping the names of script callbacks. A script starts a dialog, keeps
// the id it gets back and passes it to later calls, which look the instance up afresh each time
// rather than holding on to it. The waiting variants put the calling thread to sleep on that id
// and yield. Choices are numbered from 1 in scripts and from 0 in the engine, and ReadChoice does
// the conversion for the handlers that take one.
LUA_SCRIPT_FUNCTION(LuaDialog, DialogRun, "int DialogRun(resource,dialogName)",
                    "Run the dialog or solo item within the resource.  Returns an integer id for the instance.\n"
                    "Optional 3rd parameter is the name of the start branch.");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogRunAndWait, "nil DialogRunAndWait(resource,dialogName)",
                    "Run the dialog or solo item within the resource, and sleep until the dialog is complete.\n"
                    "Returns nil, since by the time execution completes, the id will be invalid anyway.\nOptional "
                    "3rd parameter is the name of the start branch.");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogContinue, "d_bool DialogContinue(instID,dialogName)",
                    "Continue the dialog with the given id, running dialog dialogName.\nReturns a d_bool denoting "
                    "success");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogContinueAndWait, "nil DialogContinueAndWait(instID,dialogName)",
                    "Continue the dialog with the given id, running dialog dialogName.\nSleeps until the dialog is "
                    "complete.\nReturns nil, since by the time execution completes, the id will be invalid anyway");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogStop, "d_bool DialogStop(instID)", "Terminates the dialog with the given id.");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogStopAll, "nil DialogStopAll()", "Terminates all running dialogs.");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogExists, "d_bool DialogExists(resource,dialogName)",
                    "Returns a d_bool indicating whether a dialog or solo item exists with the given\nname in the "
                    "dialog resource");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogSetBranch, "nil DialogSetBranch(instID,dialogName,dialogBranch)",
                    "Set the given dialog name to begin at the given branch name.  If instID is nil,\nuse the "
                    "currently active dialog resource instance, if any.");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogUISetNewChoiceCallback, "nil DialogUISetNewChoiceCallback(callback)",
                    "Sets the name of the lua function to call when a new dialog choice is available.\nThe lua "
                    "function must have the following prototype:\n\tfunction( dialogInstanceID )");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogUISetDlgBeginCallback, "nil DialogUISetDlgBeginCallback(callback)",
                    "Sets the name of the lua function to call when a dialog begins.\nThe lua function must have "
                    "the following prototype:\n\tfunction( dialogInstanceID )");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogUISetDlgEndCallback, "nil DialogUISetDlgEndCallback(callback)",
                    "Sets the name of the lua function to call when a dialog ends.\nThe lua function must have the "
                    "following prototype:\n\tfunction( dialogInstanceID )");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogUISetDlgTestCallback, "nil DialogUISetDlgTestCallback(callback)",
                    "Sets the name of the lua function to call when the dialog test button is pressed.\nThe lua "
                    "function must have the following prototype:\n\tfunction( dialogResourceName, dialogName )");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogSelectChoice, "d_bool DialogSelectChoice(instanceID,choiceIndex)",
                    "Selects the dialog choice with the given index for the instance with instanceID");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogGetNumChoices, "int DialogGetNumChoices(instanceID)",
                    "Returns the number of dialog options available for the dialog instance with the given ID,\nor "
                    "-1 if instance not found.");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogGetChoiceDispText, "string DialogGetChoiceDispText(instanceID,choiceIndex)",
                    "Returns the display text for the dialog option at (1-indexed) choiceIndex for the\ndialog "
                    "instance with instanceID, or an empty string if instance not found.");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogGetChoiceFirstLine, "string DialogGetChoiceFirstLine(instanceID,choiceIndex)",
                    "Returns the first line of text for the dialog option at (1-indexed) choiceIndex for\nthe "
                    "dialog instance with instanceID, or the empty string if instance not found.");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogIsRunning, "d_bool DialogIsRunning(instID)",
                    "Is the dialog instance with the given ID running?");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogGetInstanceActiveDlgName, "string DialogGetInstanceActiveDlgName(instID)",
                    "returns the name of the active dialog within the instance");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogGetText, "string DialogGetText(resource,textName)",
                    "Retrieve the text resource with the given name from a dialog resource.");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogClearRuntimeState, "nil DialogClearRuntimeState()",
                    "clears all dialog runtime state");
LUA_SCRIPT_FUNCTION(LuaDialog, DialogAdvanceCurrentLine, "nil DialogAdvanceCurrentLine()",
                    "advances dialog playback to the end of the current line\noptional 1st parameter is instance id "
                    "to apply the advance to.\nOthewise all active instances are advanced.");

namespace {

// An instance id; ids no integer holds name no instance (0).
int32_t ReadID(lua_State *L, LuaCallFrame &frame, int index) {
    // A failed read gives 0 whatever ReadInteger may have left in id. Callers need no error path
    // of their own: they pass the 0 on and the lookup finds nothing.
    int32_t id = 0;
    return LuaMedia::ReadInteger(L, frame, index, id) ? id : 0;
}

// Callers test the result for null, since a script may hold an id long after its dialog has ended.
DialogInstance *FindInstance(int32_t id) { return DialogManager::Get().GetDialogInstance(id); }

// Pushes by length, so zero bytes inside the text survive, and an empty text arrives in Lua as an
// empty string, not nil.
void PushText(lua_State *L, const String &text) { lua_pushlstring(L, text.data(), text.size()); }

// The instance and a 1-based choice index it offers; null when either is missing.
DialogInstance *ReadChoice(lua_State *L, LuaCallFrame &frame, int32_t &index) {
    // Both arguments are read before the stack is emptied. Callers can therefore push their result
    // directly after this returns.
    const int32_t id = ReadID(L, frame, 1);
    int32_t choice = 0;
    const bool valid = LuaMedia::ReadInteger(L, frame, 2, choice);
    lua_settop(L, 0);
    DialogInstance *instance = valid ? FindInstance(id) : nullptr;
    // The instance is tested first because the upper bound comes from it. With three choices, 1 to
    // 3 pass, while 0 and 4 give null and leave the caller's index unchanged.
    if (!instance || choice < 1 || choice > instance->GetNumChoices())
        return nullptr;
    // Converts to the 0-based index that the instance's own methods take: the script's 3 becomes
    // 2.
    index = choice - 1;
    return instance;
}

// Sleeps the calling thread until the instance ends, and yields.
int WaitOnDialog(lua_State *L, LuaCallFrame &frame, int32_t id) {
    // The dialog has already been started or continued by now. If this thread cannot wait, the
    // dialog carries on and the script simply goes on without sleeping.
    if (!LuaMedia::CanWait(L, frame))
        return frame.Return(0);
    // The sleep has to be set up before the yield, because the handler does not carry on after
    // yielding. The yield's value must also be returned directly to Lua.
    ScriptManager::SleepThreadOnDialog(ScriptManager::GetCurrentThread(), id);
    return frame.Yield();
}

// Shared by DialogRun and DialogRunAndWait. It takes the arguments off the stack and returns the
// new instance's id, with -1 for a dialog that did not start.
int32_t StartDialog(lua_State *L) {
    const Handle<DialogResource> resource = ScriptManager::GetResourceHandle<DialogResource>(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    // The count is taken while the arguments are still on the stack. Without a third argument the
    // branch is empty; an explicit nil still counts as an argument and goes through ReadString.
    const String branch = lua_gettop(L) > 2 ? LuaArguments::ReadString(L, 3) : String();
    lua_settop(L, 0);
    return DialogManager::Get().RunDialog(resource, name, branch);
}

// The setter is a template argument, so one body serves the four callback functions, while reg
// tells the frame which of them was called.
template <void (DialogUI::*Set)(const String &)> int SetCallback(lua_State *L, const LuaFunctionRegObject &reg) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    // The user interface calls the function by its global name: only identifiers name one.
    DialogUI *ui = DialogUI::Get();
    // Without a user interface, or with a name that IsCallbackName turns down, the callback set
    // earlier stays in place.
    if (ui && LuaMedia::IsCallbackName(frame, name))
        (ui->*Set)(name);
    return frame.Return(0);
}

} // namespace

static int luaDialogRun(lua_State *L) {
    LuaCallFrame frame(L, sDialogRunReg);
    frame.Trace();
    // StartDialog runs as the argument, so it empties the stack before the id is pushed. A failed
    // start reaches the script as -1.
    lua_pushnumber(L, StartDialog(L));
    return frame.Return(1);
}

static int luaDialogRunAndWait(lua_State *L) {
    LuaCallFrame frame(L, sDialogRunAndWaitReg);
    frame.Trace();
    const int32_t id = StartDialog(L);
    // Nothing started, so there is no instance whose end could wake the thread; the script
    // continues at once.
    if (id == -1)
        return frame.Return(0);
    return WaitOnDialog(L, frame, id);
}

static int luaDialogContinue(lua_State *L) {
    LuaCallFrame frame(L, sDialogContinueReg);
    if (!frame.Expect(2))
        return 0;
    const int32_t id = ReadID(L, frame, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    // Unlike DialogRun, this gives back success and not an id: the instance keeps the id the
    // script already has.
    lua_pushboolean(L, DialogManager::Get().ContinueDialog(id, name));
    return frame.Return(1);
}

static int luaDialogContinueAndWait(lua_State *L) {
    LuaCallFrame frame(L, sDialogContinueAndWaitReg);
    if (!frame.Expect(2))
        return 0;
    const int32_t id = ReadID(L, frame, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    // A dialog that could not be continued must not be waited on, so the script goes on at once.
    // It gets no value that would tell this apart from a finished wait.
    if (!DialogManager::Get().ContinueDialog(id, name))
        return frame.Return(0);
    return WaitOnDialog(L, frame, id);
}

static int luaDialogStop(lua_State *L) {
    LuaCallFrame frame(L, sDialogStopReg);
    if (!frame.Expect(1))
        return 0;
    const int32_t id = ReadID(L, frame, 1);
    lua_settop(L, 0);
    // An id that could not be read arrives here as 0, and the script sees whatever StopDialog
    // reports for it.
    lua_pushboolean(L, DialogManager::Get().StopDialog(id));
    return frame.Return(1);
}

static int luaDialogStopAll(lua_State *L) {
    LuaCallFrame frame(L, sDialogStopAllReg);
    if (!frame.Expect(0))
        return 0;
    DialogManager::Get().StopAll();
    return frame.Return(0);
}

static int luaDialogExists(lua_State *L) {
    LuaCallFrame frame(L, sDialogExistsReg, LuaCallFrame::kQuery);
    if (!frame.Expect(2))
        return 0;
    const Handle<DialogResource> handle = ScriptManager::GetResourceHandle<DialogResource>(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    DialogResource *resource = handle.GetObject();
    // An unresolved resource gives false. Dialogs are searched before solo items, and a match in
    // either is enough, so the script cannot tell which kind it found.
    lua_pushboolean(L, resource && (resource->FindDialog(name) || resource->FindSoloItem(name)));
    return frame.Return(1);
}

static int luaDialogSetBranch(lua_State *L) {
    LuaCallFrame frame(L, sDialogSetBranchReg);
    if (!frame.Expect(3))
        return 0;
    // Nil is checked before the id is read, because it asks for the active instance. An unknown id
    // does not fall back to that one: it finds no instance, and the call does nothing.
    DialogInstance *instance = lua_isnil(L, 1) ? DialogManager::Get().GetActiveDialogInstance()
                                               : FindInstance(ReadID(L, frame, 1));
    const String dialog = LuaArguments::ReadString(L, 2);
    const String branch = LuaArguments::ReadString(L, 3);
    lua_settop(L, 0);
    if (instance)
        instance->SetActiveBranch(dialog, branch);
    return frame.Return(0);
}

// This and the three functions below differ only in the setter and the registration record. The
// two must belong to the same callback, or the frame would report one function while another
// callback is set.
static int luaDialogUISetNewChoiceCallback(lua_State *L) {
    return SetCallback<&DialogUI::SetNewChoiceCallback>(L, sDialogUISetNewChoiceCallbackReg);
}

static int luaDialogUISetDlgBeginCallback(lua_State *L) {
    return SetCallback<&DialogUI::SetDlgBeginCallback>(L, sDialogUISetDlgBeginCallbackReg);
}

static int luaDialogUISetDlgEndCallback(lua_State *L) {
    return SetCallback<&DialogUI::SetDlgEndCallback>(L, sDialogUISetDlgEndCallbackReg);
}

static int luaDialogUISetDlgTestCallback(lua_State *L) {
    return SetCallback<&DialogUI::SetDlgTestCallback>(L, sDialogUISetDlgTestCallbackReg);
}

static int luaDialogSelectChoice(lua_State *L) {
    LuaCallFrame frame(L, sDialogSelectChoiceReg);
    if (!frame.Expect(2))
        return 0;
    int32_t index = 0;
    DialogInstance *instance = ReadChoice(L, frame, index);
    if (instance)
        instance->SelectChoice(index);
    // True means that the instance exists and offered this choice; it does not carry any outcome
    // of SelectChoice itself.
    lua_pushboolean(L, instance != nullptr);
    return frame.Return(1);
}

static int luaDialogGetNumChoices(lua_State *L) {
    LuaCallFrame frame(L, sDialogGetNumChoicesReg);
    if (!frame.Expect(1))
        return 0;
    const int32_t id = ReadID(L, frame, 1);
    lua_settop(L, 0);
    DialogInstance *instance = FindInstance(id);
    // The -1 lets a script tell a missing instance from a running one that has no choices on
    // offer, which gives 0.
    lua_pushnumber(L, instance ? instance->GetNumChoices() : -1);
    return frame.Return(1);
}

static int luaDialogGetChoiceDispText(lua_State *L) {
    LuaCallFrame frame(L, sDialogGetChoiceDispTextReg);
    if (!frame.Expect(2))
        return 0;
    int32_t index = 0;
    DialogInstance *instance = ReadChoice(L, frame, index);
    // A missing instance or choice is treated as an empty text and takes the same path through
    // LineText, so the script receives a string in every case.
    PushText(L, LuaMedia::LineText(instance ? instance->GetChoiceDispText(index) : String()));
    return frame.Return(1);
}

static int luaDialogGetChoiceFirstLine(lua_State *L) {
    LuaCallFrame frame(L, sDialogGetChoiceFirstLineReg);
    if (!frame.Expect(2))
        return 0;
    int32_t index = 0;
    DialogInstance *instance = ReadChoice(L, frame, index);
    // Same path as DialogGetChoiceDispText, but with the first line of the choice in place of its
    // display text.
    PushText(L, LuaMedia::LineText(instance ? instance->GetChoiceFirstLine(index) : String()));
    return frame.Return(1);
}

static int luaDialogIsRunning(lua_State *L) {
    LuaCallFrame frame(L, sDialogIsRunningReg);
    if (!frame.Expect(1))
        return 0;
    const int32_t id = ReadID(L, frame, 1);
    lua_settop(L, 0);
    // Running means no more than that the manager still finds an instance under this id; an
    // unreadable id therefore gives false.
    lua_pushboolean(L, FindInstance(id) != nullptr);
    return frame.Return(1);
}

static int luaDialogGetInstanceActiveDlgName(lua_State *L) {
    LuaCallFrame frame(L, sDialogGetInstanceActiveDlgNameReg);
    if (!frame.Expect(1))
        return 0;
    const int32_t id = ReadID(L, frame, 1);
    lua_settop(L, 0);
    DialogInstance *instance = FindInstance(id);
    // The name is pushed as it is, without LineText, since it is a dialog's name that scripts can
    // pass back to other calls, not a text to show.
    PushText(L, instance ? instance->mActiveDialogName : String());
    return frame.Return(1);
}

static int luaDialogGetText(lua_State *L) {
    LuaCallFrame frame(L, sDialogGetTextReg);
    if (!frame.Expect(2))
        return 0;
    const Handle<DialogResource> handle = ScriptManager::GetResourceHandle<DialogResource>(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    String text;
    // An unresolved resource or an unknown text name leaves the text empty, so the script gets no
    // error. The words come from the text's language resource proxy, not from the DialogText
    // itself.
    if (DialogResource *resource = handle.GetObject())
        if (Ptr<DialogText> found = resource->FindText(name))
            text = found->mLangResProxy.GetText();
    PushText(L, LuaMedia::LineText(text));
    return frame.Return(1);
}

static int luaDialogClearRuntimeState(lua_State *L) {
    LuaCallFrame frame(L, sDialogClearRuntimeStateReg);
    if (!frame.Expect(0))
        return 0;
    DialogManager::Get().ClearRuntimeState();
    return frame.Return(0);
}

static int luaDialogAdvanceCurrentLine(lua_State *L) {
    LuaCallFrame frame(L, sDialogAdvanceCurrentLineReg);
    frame.Trace();
    // Has to be read before the stack is emptied, as the count would be 0 afterwards and each call
    // would then advance all dialogs.
    const bool all = lua_gettop(L) == 0;
    const int32_t id = all ? -1 : ReadID(L, frame, 1);
    lua_settop(L, 0);
    // An explicit -1 means the same as no argument. An unreadable id becomes 0 instead, so a bad
    // argument does not advance every running dialog.
    if (all || id == -1)
        DialogManager::Get().AdvanceAllCurrentLines();
    else
        DialogManager::Get().AdvanceCurrentLine(id);
    return frame.Return(0);
}
