/*
 * Warns about a resource that was not found, once per name: the name becomes a case-folded tally
 * key, and only a key's first count goes on to write the text.
 */
#include "resource/MissingResourceReport.h"

#include <string>

#include "Shared/Elements/LogChannel.h"
#include "platform/Cocoa/WarningTally.h"

namespace {

constinit LogChannel gResourceLog("code", "Resource", LogChannel::kWarning);

// The warning tally's places of these warnings: this, then the name in lower case.
constexpr const char *kMissingResourcePlaces = "missing resource\n";

} // namespace

void MissingResourceReport::Write(std::string_view name, std::string_view requester) {
    std::string place = kMissingResourcePlaces;
    // Folds only A to Z, whatever the locale; "Foo.PROP" gives the key "missing
    // resource\nfoo.prop".
    for (const char c : name)
        place += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (!gResourceLog.CountWarning(place, {}))
        return;
    // A string_view need not end in a null, which %s relies on.
    const std::string nameText(name), requesterText(requester);
    gResourceLog.FirstWarning(place, "\"%s\" was not found (asked for by %s)", nameText.c_str(),
                              requesterText.c_str());
}

void MissingResourceReport::ForgetForTests() { WarningTally::Forget(kMissingResourcePlaces); }
