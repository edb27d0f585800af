// Fuzz target: the dialog readers, picked by the first byte: a dialog (".dlg"), a language database
// (".langdb") and an actor-to-agent map (".aam"), each loaded through its handle and cache.
#include "dialog/ActorAgentMapper.h"
#include "dialog/DialogBase.h"
#include "dialog/DialogResource.h"
#include "dialog/LanguageDatabase.h"
#include "tests/fuzz/FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    fuzz::DescribeKeyClasses();
    const fuzz::Choice choice = fuzz::Choose(data, size, 3);
    {
        fuzz::World world;
        switch (choice.mReader) {
        case 0:
            fuzz::Load<DialogResource>(world, choice, "dlg");
            break;
        case 1:
            fuzz::Load<LanguageDatabase>(world, choice, "langdb");
            break;
        case 2:
            fuzz::Load<ActorAgentMapper>(world, choice, "aam");
            break;
        default:
            break;
        }
        // The defaults of dialog items a dialog looked up go before the caches do.
        ReleaseDefaultDialogProps();
    }
    return 0;
}
