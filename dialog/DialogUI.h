#pragma once
// The bridge between the dialog runtime and the game scripts, which draw the dialog user interface:
// the scripts name four Lua functions, and the runtime's events (a conversation begins or ends, new
// choices are on offer, a dialog is tested) become calls of them with the dialog instance id. It
// also plays exchanges that have no chore, each as a TimedText.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Ptr.h"
#include "dialog/DialogScriptCallback.h"
#include "dialog/TimedText.h"
#include "script/Periodic.h"

class DialogExchange;

class DialogUI : public Periodic {
public:
    DialogUI();
    ~DialogUI() override;

    // The one object, which lives from the engine's start-up to its shutdown; null outside.
    static DialogUI *Get() { return spUI; }

    // Start-up and shutdown of the engine make and delete the one object (which deletes no
    // timed texts: ClearTimedText first).
    static void Initialize();
    static void Shutdown();

    void SetNewChoiceCallback(const String &name);
    void SetDlgBeginCallback(const String &name);
    void SetDlgEndCallback(const String &name);
    void SetDlgTestCallback(const String &name);

    void NotifyNewChoice(int32_t dialogInstanceID);
    bool NotifyDlgBegin(int32_t dialogInstanceID);
    bool NotifyDlgEnd(int32_t dialogInstanceID);
    // The end notification, then every timed text of the instance ends its line and drops the rest.
    void EndDialog(int32_t dialogInstanceID);
    bool NotifyDlgTest(const String &resourceName, const String &dialogName);

    void AddTimedText(int32_t dialogInstanceID, Ptr<DialogExchange> exchange);
    static void PlayExchange(int32_t dialogInstanceID, Ptr<DialogExchange> exchange);
    // Deletes the timed texts that are done, keeping the order of the others.
    void Update() override;
    void ClearTimedText();

    const DCArray<Ptr<TimedText>> &GetTimedTexts() const { return mTimedTexts; }

    // Writes the dialog-choice module prototype "module_dialog_choice.prop": a selectable text.
    static void CreateModuleProperties();

private:
    bool Notify(const DialogScriptCallback &callback, int32_t dialogInstanceID);

    DialogScriptCallback mNewChoice;
    DialogScriptCallback mDlgBegin;
    DialogScriptCallback mDlgEnd;
    DialogScriptCallback mDlgTest;
    DCArray<Ptr<TimedText>> mTimedTexts;

    static DialogUI *spUI;
};
