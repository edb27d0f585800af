#pragma once
// What the script functions ask of the engine above them: making the game window (and with it the
// render device) when it does not exist yet. The engine fills the entry when it starts and clears
// it at shutdown; an empty entry makes no window.
struct ScriptApiHooks {
    void (*createGameWindow)() = nullptr;

    static void CreateGameWindow() {
        if (Get().createGameWindow)
            Get().createGameWindow();
    }

    static ScriptApiHooks &Get() {
        static ScriptApiHooks hooks;
        return hooks;
    }
};
