#pragma once
// Start and end of the animation subsystem: it puts the skeleton, walk-animator and footsteps steps
// and their modules' prototype writers into the agent modules' slots, builds the descriptions of
// the value classes that animation and chore files name, and clears the slots again.
class AnimationSubsystem {
public:
    static void Initialize();
    static void Shutdown();
};
