#pragma once
// The warning that names a scene opened or added with its default entry when no script defines the
// function that entry calls (the scene's file name without its extension): its scripts never run,
// and nothing else says so. A global function whose name differs only in case is named as the
// likely misspelling. Each scene (without regard to case) is named once a run; the run's end counts
// its repeats (WarningTally).
#include "core/String.h"

class SceneEntryReport {
public:
    // Writes the warning for the scene unless it was named before; nothing without a script state.
    static void Write(const String &sceneName, const String &function);
    // Forgets the scenes already named, uncounted, so that a test starts from a fresh run.
    static void ForgetForTests();
};
