#pragma once
// Exceptions of the porting layer. They are raised and caught inside the porting layer; emulated
// Win32 calls turn them into their published results, so none reaches the engine.
#include <cstdint>
#include <exception>
#include <string>

namespace Tovik {

// A failure with a message, a numeric detail and the source position that raised it.
class osExcept : public std::exception {
public:
    osExcept(const char *message, int32_t code, const char *file, int32_t line);
    // "<message> (<code>)", then " <file>:<line>" when a file is set.
    const char *what() const noexcept override;

    const char *message() const { return mWhat; }
    int32_t code() const { return mCode; }
    const char *file() const { return mFile; }
    int32_t line() const { return mLine; }

private:
    const char *mWhat;
    int32_t mCode;
    const char *mFile;
    int32_t mLine;
    mutable std::string mText;
};

// Field-less failures of the streams; the class is the whole message.
class badParameter : public std::exception {};
class noStream : public std::exception {};
class notSupported : public std::exception {};
class openFailure : public std::exception {};
class outOfMemory : public std::exception {};

// The name after the last '/' of a source path, for osExcept's file field.
const char *SourceFileName(const char *path);

} // namespace Tovik

// Raised and caught inside the preference store when a value is missing.
class RegException : public std::exception {
public:
    const char *what() const noexcept override { return "Registry missing item"; }
};

#define TOVIK_THROW(message, code) throw ::Tovik::osExcept((message), (code), ::Tovik::SourceFileName(__FILE__), __LINE__)
