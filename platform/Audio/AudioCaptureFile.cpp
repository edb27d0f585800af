/*
 * Scans the configuration file line by line, remembering the current section, and keeps the value
 * of the wave section's file key if it is absolute. An unset variable or unreadable file gives an
 * empty string.
 */
#include "platform/Audio/AudioCaptureFile.h"

#include <cstdlib>
#include <fstream>

namespace AudioCaptureFile {
namespace {

std::string Trimmed(const std::string &text) {
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

} // namespace

std::string Path() {
    const char *config = std::getenv("ALSOFT_CONF");
    if (!config || !*config)
        return {};
    std::ifstream file(config);
    std::string section;
    std::string path;
    for (std::string line; std::getline(file, line);) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = Trimmed(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t equals = line.find('=');
        // A later match replaces an earlier one; " file = /tmp/a.wav # x" yields "/tmp/a.wav".
        if (section == "wave" && equals != std::string::npos && Trimmed(line.substr(0, equals)) == "file")
            path = Trimmed(line.substr(equals + 1));
    }
    return !path.empty() && path[0] == '/' ? path : std::string();
}

} // namespace AudioCaptureFile
