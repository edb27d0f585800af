/*
 * Turns dialog events into calls of the Lua functions that scripts have named, and keeps the list
 * of timed texts. Each call runs while a busy scope of the dialog manager is open. A timed text
 * enters through AddTimedText, may be cut short by EndDialog, and is deleted later by Update once
 * it is done, or by ClearTimedText.
 */
#include "dialog/DialogUI.h"

#include "dialog/DialogExchange.h"
#include "dialog/DialogManager.h"
#include "dialog/Subtitle.h"
#include "meta/d_bool.h"
#include "render/Font.h"
#include "resource/PropertySet.h"
#include "scene/AgentModules.h"

DialogUI::DialogUI() = default;

DialogUI::~DialogUI() = default;

DialogUI *DialogUI::spUI = nullptr;

void DialogUI::Initialize() {
    if (!spUI)
        spUI = new DialogUI();
}

void DialogUI::Shutdown() {
    delete spUI;
    spUI = nullptr;
}

void DialogUI::SetNewChoiceCallback(const String &name) { mNewChoice.SetName(name); }
void DialogUI::SetDlgBeginCallback(const String &name) { mDlgBegin.SetName(name); }
void DialogUI::SetDlgEndCallback(const String &name) { mDlgEnd.SetName(name); }
void DialogUI::SetDlgTestCallback(const String &name) { mDlgTest.SetName(name); }

// True means that a name is set, not that the function ran: the result of Call is dropped. The
// busy scope closes on return.
bool DialogUI::Notify(const DialogScriptCallback &callback, int32_t dialogInstanceID) {
    if (!callback.IsSet())
        return false;
    DialogManager::BusyScope busy;
    callback.Call(dialogInstanceID);
    return true;
}

// Tests for the function itself, not just for a name, so a name without a global function opens no
// busy scope here.
void DialogUI::NotifyNewChoice(int32_t dialogInstanceID) {
    if (mNewChoice.Exists())
        Notify(mNewChoice, dialogInstanceID);
}

bool DialogUI::NotifyDlgBegin(int32_t dialogInstanceID) { return Notify(mDlgBegin, dialogInstanceID); }

bool DialogUI::NotifyDlgEnd(int32_t dialogInstanceID) { return Notify(mDlgEnd, dialogInstanceID); }

// This loop removes nothing: skipped texts stay listed until Update finds them done.
void DialogUI::EndDialog(int32_t dialogInstanceID) {
    NotifyDlgEnd(dialogInstanceID);
    for (int32_t i = 0; i < mTimedTexts.mSize; ++i)
        if (TimedText *text = mTimedTexts.mpStorage[i]; text && text->GetDialogInstanceID() == dialogInstanceID)
            text->Skip();
}

bool DialogUI::NotifyDlgTest(const String &resourceName, const String &dialogName) {
    if (!mDlgTest.IsSet())
        return false;
    DialogManager::BusyScope busy;
    mDlgTest.Call(resourceName, dialogName);
    return true;
}

void DialogUI::AddTimedText(int32_t dialogInstanceID, Ptr<DialogExchange> exchange) {
    mTimedTexts.Push_Back(Ptr<TimedText>(new TimedText(dialogInstanceID, exchange)));
}

// Without the user interface object the exchange is dropped silently.
void DialogUI::PlayExchange(int32_t dialogInstanceID, Ptr<DialogExchange> exchange) {
    if (spUI)
        spUI->AddTimedText(dialogInstanceID, exchange);
}

// The index moves on only when an element stays. With texts A and B and A done, removing index 0
// moves B there, and the next pass looks at index 0 again.
void DialogUI::Update() {
    for (int32_t i = 0; i < mTimedTexts.mSize;) {
        TimedText *text = mTimedTexts.mpStorage[i];
        if (text && text->IsDone()) {
            mTimedTexts.RemoveElement(i);
            delete text;
        } else {
            ++i;
        }
    }
}

// Takes from the end, so no remaining element has to move; the pointer is read before its slot is
// removed.
void DialogUI::ClearTimedText() {
    while (mTimedTexts.mSize > 0) {
        TimedText *text = mTimedTexts.mpStorage[mTimedTexts.mSize - 1];
        mTimedTexts.RemoveElement(mTimedTexts.mSize - 1);
        delete text;
    }
}

void DialogUI::CreateModuleProperties() {
    PropertySet set;
    set.AddParent(Handle<PropertySet>(String(AgentModules::PrototypeFileName(AgentModules::ePrototype_Selectable))));
    set.AddParent(Handle<PropertySet>(String(AgentModules::PrototypeFileName(AgentModules::ePrototype_Text))));
    set.SetKeyValue("Game Selectable", d_bool(true));
    set.SetKeyValue("Text Font", Handle<Font>(String("Comic Sans MS_12.font")));
    set.SetKeyValue("Text String", String("Dialog Choice"));
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_DialogChoice), set);
}
