#pragma once
// What a content conversion refuses, told to the author in words: one line on stderr that names the
// file first and then what is wrong with it ("art/wall.png: is not an image ..."). Every step of the
// converters (images, sounds, speech, fonts, meshes) reports its refusals here, so the program knows
// whether a failure was explained.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/ConsoleBase.h"

namespace ContentMessage {

// The refusals told so far.
inline int gRefusals = 0;

inline int Refusals() {
    return gRefusals;
}

// Writes "FILE: WHAT" and answers false, so that a failing step can end with `return Refuse(...)`.
inline bool Refuse(const std::filesystem::path &file, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
inline bool Refuse(const std::filesystem::path &file, const char *format, ...) {
    char what[1024];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(what, sizeof what, format, args) < 0)
        what[0] = '\0';
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", file.string().c_str(), what);
    ++gRefusals;
    return false;
}

// True when the source can be opened for reading; else refuses it, saying why (it does not exist,
// is a folder, may not be read).
inline bool CheckReadable(const std::filesystem::path &source) {
    std::error_code error;
    if (std::filesystem::is_directory(source, error))
        return Refuse(source, "is a folder, not a file");
    std::FILE *file = std::fopen(source.string().c_str(), "rb");
    if (!file)
        return Refuse(source, "cannot be read: %s", std::strerror(errno));
    std::fclose(file);
    return true;
}

// True when the output's folder exists (the engine's writer would put the file elsewhere, in its
// home folder, when it does not); else refuses the output, saying so.
inline bool CheckOutputFolder(const std::filesystem::path &output) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(output, error).parent_path();
    if (error || !std::filesystem::is_directory(folder, error))
        return Refuse(output, "cannot be written: the folder \"%s\" does not exist", folder.string().c_str());
    return true;
}

// The text of the last error line the engine wrote to its console (a reader's reason for refusing a
// damaged file), empty when there is none: a refusal can pass it on.
inline std::string LastEngineError() {
    std::string last;
    if (!gpConsole)
        return last;
    const TextBuffer &lines = gpConsole->mTextBuffer;
    for (const TextBuffer::Line *line = lines.FirstLine(); line; line = lines.NextLine(line))
        if ((line->mFlags & TextBuffer::Line::kSeverityMask) == ConsoleBase::kError && line->Text()[0])
            last = line->Text();
    while (!last.empty() && (last.back() == '\n' || last.back() == '.'))
        last.pop_back();
    return last;
}

// Refuses the output the engine's writer could not write, with the writer's reason when it gave one.
inline bool CannotWrite(const std::filesystem::path &output) {
    const std::string reason = LastEngineError();
    if (reason.empty())
        return Refuse(output, "cannot be written");
    return Refuse(output, "cannot be written (%s)", reason.c_str());
}

} // namespace ContentMessage
