#pragma once
// Start-up and shutdown of the dialog runtime: its types' descriptions, the seams of the layers
// below that it fills (script threads that wait for a conversation, the game-world reset), the
// dialog user interface, and at shutdown the timed texts and the dialog manager.
class DialogSubsystem {
public:
    static void Initialize();
    static void Shutdown();
};
