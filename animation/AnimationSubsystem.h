#pragma once
// Start and end of the animation subsystem: it puts the skeleton step and the skeleton module's
// prototype writer into the agent modules' slots, builds the descriptions of the value classes
// that animation files name, and clears the slots again.
class AnimationSubsystem {
public:
    static void Initialize();
    static void Shutdown();
};
