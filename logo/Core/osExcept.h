#pragma once
// The logo library's exceptions: a failed system step (its message, status code and where it was
// raised) and a stream operation that the stream does not offer.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Tovik {

class osExcept : public std::exception {
public:
    osExcept(const char *message, int32_t code, const char *file, int32_t line);
    const char *what() const noexcept override { return mMessage.c_str(); }
    int32_t Code() const { return mCode; }
    const char *File() const { return mFile.c_str(); }
    int32_t Line() const { return mLine; }

private:
    std::string mMessage;
    int32_t mCode;
    std::string mFile;
    int32_t mLine;
};

class notSupported : public osExcept {
public:
    notSupported(const char *file, int32_t line) : osExcept("not supported", 0, file, line) {}
};

} // namespace Tovik
