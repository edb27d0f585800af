#pragma once
// Start and end of the chore subsystem: it gives the script layer its AnimOrChore entries and
// builds the descriptions of the classes chore files name, and takes the entries back.
class ChoreSubsystem {
public:
    static void Initialize();
    static void Shutdown();
};
