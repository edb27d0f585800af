// Fuzz target: the bundle's string tables ("<table>.strings": lines of "key" = "value";) read from
// the resource folder as the shell reads them, with every key the engine asks for looked up in
// both tables, and the key the input's first quoted text names.
#include <string>

#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/SystemLog.h"
#include "tests/fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool folder = [] {
        Bundle::SetResourceFolder(fuzz::ScratchFolder());
        // What the reader says about a damaged table is not the target's output.
        SystemLog::SetSink([](void *, int, const char *) {}, nullptr);
        return true;
    }();
    (void)folder;
    for (const char *table : {"Elements.strings", "GameWrapper.strings"})
        fuzz::WriteScratchFile(table, data, size);
    Bundle::ResetLocalizedStrings();
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string named;
    if (const size_t open = text.find('"'); open != std::string::npos)
        named = text.substr(open + 1, text.find('"', open + 1) - open - 1);
    for (const char *table : {"Elements", "GameWrapper"})
        for (const std::string &key : {std::string("quit_title"), std::string("quit_message"), std::string("quit_no"),
                                       std::string("quit_yes"), std::string("userDataPath"),
                                       std::string("userCachePath"), std::string("windTitle"), std::string("ok"),
                                       std::string("yes"), std::string("no"), std::string("cancel"),
                                       std::string("passthroughCommands"), named})
            Bundle::LocalizedString(table, key, key == "windTitle" ? "a window" : "");
    return 0;
}
