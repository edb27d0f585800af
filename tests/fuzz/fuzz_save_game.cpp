// Fuzz target: a save game loaded as the frame does it, its record and property-set bodies read
// and checked, and, when sound, its sets handed to the property-set cache.
#include "resource/SaveGame.h"
#include "tests/fuzz/FuzzResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    fuzz::DescribeKeyClasses();
    fuzz::WriteInput("input.save", data, size);
    {
        fuzz::Resources resources;
        SaveGame::RequestLoad(String("input.save"));
        SaveGame::ProcessPendingLoad();
        SaveGame::ApplyAgentInfo();
    }
    SaveGame::GetLoadedSave() = SaveGame();
    return 0;
}
