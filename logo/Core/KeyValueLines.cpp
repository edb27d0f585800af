/*
 * Turns a string map into form pairs or "key: value" lines and reads such lines back.
 * ReadKeyValueLines fills a small buffer for ParseKeyValueLines, which stores the whole lines and
 * moves an unfinished one to the front, where the next read continues it. Unless the object was
 * made to stop at a blank line, reading goes on until the input ends or fails and returns false,
 * with the parsed entries in the map.
 */
#include "logo/Core/KeyValueLines.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

void AppendEscaped(const std::string &text, std::string &out) {
    for (char c : text) {
        // The percent sign is escaped too, so a text already holding "%26" does not read back as
        // "&".
        if (c == '%')
            out += "%25";
        else if (c == '&')
            out += "%26";
        else if (c == '=')
            out += "%3D";
        else
            out += c;
    }
}

} // namespace

bool KeyValueLines::AppendFormPairs(const KeyValueMap &map, std::string &out) {
    for (const auto &entry : map) {
        AppendEscaped(entry.first, out);
        out += '=';
        AppendEscaped(entry.second, out);
        out += '&';
    }
    return true;
}

bool KeyValueLines::WriteKeyValueLines(const KeyValueMap &map, int fd) {
    for (const auto &entry : map) {
        const std::string line = entry.first + ": " + entry.second + "\n";
        // The signed cast makes a result of -1 count as a short write.
        if (write(fd, line.data(), line.size()) < static_cast<ssize_t>(line.size()))
            return false;
    }
    return true;
}

bool KeyValueLines::ParseKeyValueLines(KeyValueMap &map, char *&cursor, int32_t &count) const {
    char *const start = cursor;
    char *p = cursor;
    int32_t left = count;
    bool ended = false;
    while (left > 0) {
        char *newline = static_cast<char *>(std::memchr(p, '\n', static_cast<size_t>(left)));
        if (!newline)
            break;
        const int32_t lineLength = static_cast<int32_t>(newline - p + 1);
        // The first colon splits the line: "Host: a:80" gives the key "Host" and the value "a:80".
        // A repeated key overwrites the earlier value.
        char *colon = static_cast<char *>(std::memchr(p, ':', static_cast<size_t>(newline - p)));
        if (colon) {
            const char *value = colon + 1;
            while (value < newline && (*value == ' ' || *value == '\t'))
                ++value;
            const char *valueEnd = newline;
            if (valueEnd > value && valueEnd[-1] == '\r')
                --valueEnd;
            map[std::string(p, colon)] = std::string(value, valueEnd);
        } else if (mStopAtBlankLine && (lineLength == 1 || (lineLength == 2 && p[0] == '\r'))) {
            p += lineLength;
            left -= lineLength;
            ended = true;
            break;
        }
        p += lineLength;
        left -= lineLength;
    }
    if (left > 0) {
        // One byte more than the count is moved, to carry the terminator along.
        std::memmove(start, p, static_cast<size_t>(left) + 1);
        cursor = start;
        count = left;
    } else {
        count = 0;
    }
    return ended;
}

bool KeyValueLines::ReadKeyValueLines(KeyValueMap &map, int fd) const {
    char buffer[512];
    int32_t kept = 0;
    for (;;) {
        // After "a: 1", a newline and "b: ", kept is 3 and the next bytes land at offset 3. One
        // byte of the 512 is held back for the terminator.
        const ssize_t got = read(fd, buffer + kept, static_cast<size_t>(511 - kept));
        if (got <= 0) {
            // A non-blocking descriptor without data yet is tried again after a second.
            if (got < 0 && errno == EAGAIN) {
                sleep(1);
                continue;
            }
            return false;
        }
        kept += static_cast<int32_t>(got);
        buffer[kept] = 0;
        char *cursor = buffer;
        if (ParseKeyValueLines(map, cursor, kept))
            return true;
    }
}
