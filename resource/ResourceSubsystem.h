#pragma once
// Start and end of the resource subsystem: it makes the console's listeners callbacks of this layer
// (how a listener is called with a finished line, and how it is deleted), and clears that again.
// Shutdown comes after the console is gone, since the console deletes its listeners.
class ResourceSubsystem {
public:
    static void Initialize();
    static void Shutdown();
};
