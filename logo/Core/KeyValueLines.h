#pragma once
// Lines of a key, ": " and a value, written to and read from file descriptors; a block of them may
// end with an empty line. Also the form-encoding of such a map.
#include <cstdint>
#include <map>
#include <string>

using KeyValueMap = std::map<std::string, std::string>;

class KeyValueLines {
public:
    explicit KeyValueLines(bool stopAtBlankLine = false) : mStopAtBlankLine(stopAtBlankLine ? 1 : 0) {}

    // Appends "key=value&" for every entry in key order; "%", "&" and "=" inside keys and values are
    // written as "%25", "%26" and "%3D", so that every pair reads back whole.
    static bool AppendFormPairs(const KeyValueMap &map, std::string &out);
    // "key: value\n" for every entry; false at the first short write.
    static bool WriteKeyValueLines(const KeyValueMap &map, int fd);
    // Takes the whole lines of the zero-terminated text (count bytes long) into the map; what is
    // left moves to the start, and count becomes its length. True when an empty line ended the block.
    bool ParseKeyValueLines(KeyValueMap &map, char *&cursor, int32_t &count) const;
    // Reads lines from the descriptor until the block ends; false when the input ends or fails first.
    bool ReadKeyValueLines(KeyValueMap &map, int fd) const;

private:
    int32_t mStopAtBlankLine;
};
