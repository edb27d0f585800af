#include "resource/MissingResourceReport.h"

#include <mutex>
#include <set>
#include <string>

#include "Shared/Elements/LogChannel.h"

namespace {

constinit LogChannel gResourceLog("code", "Resource", LogChannel::kWarning);

std::mutex gReportedMutex;

// The names already named, in lower case.
std::set<std::string> &ReportedNames() {
    static std::set<std::string> names;
    return names;
}

} // namespace

void MissingResourceReport::Write(std::string_view name, std::string_view requester) {
    std::string key(name);
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    {
        std::lock_guard<std::mutex> lock(gReportedMutex);
        if (!ReportedNames().insert(std::move(key)).second)
            return;
    }
    const std::string nameText(name), requesterText(requester);
    gResourceLog.Warning("\"%s\" was not found (asked for by %s)", nameText.c_str(), requesterText.c_str());
}

void MissingResourceReport::ForgetForTests() {
    std::lock_guard<std::mutex> lock(gReportedMutex);
    ReportedNames().clear();
}
