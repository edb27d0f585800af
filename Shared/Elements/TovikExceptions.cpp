/*
 * Builds the text of a failure only when what() is first called, and keeps it for later calls.
 */
#include "Shared/Elements/TovikExceptions.h"

#include <cstring>

namespace Tovik {

// The message and file pointers are kept, not copied, so both must outlive the exception, as
// string literals do.
osExcept::osExcept(const char *message, int32_t code, const char *file, int32_t line)
    : mWhat(message ? message : ""), mCode(code), mFile(file), mLine(line) {}

const char *osExcept::what() const noexcept {
    if (mText.empty()) {
        mText = std::string(mWhat) + " (" + std::to_string(mCode) + ")";
        if (mFile)
            mText += std::string(" ") + mFile + ":" + std::to_string(mLine);
    }
    return mText.c_str();
}

const char *SourceFileName(const char *path) {
    if (!path)
        return nullptr;
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace Tovik
