#pragma once
// The application's event routing: which events go to the game at all. Until the engine starts every
// event gets the standard handling only; afterwards mouse, wheel and key events go to the game view,
// Command shortcuts go to the game unless the "passthroughCommands" string of the "GameWrapper" table
// names their character, and closing the window asks the application to quit.
union SDL_Event;

class OBApplication {
public:
    // Main thread: routes one display event.
    static void sendEvent(const SDL_Event &event);
};
