/*
 * Copies the message and the file name after its last slash; a null text becomes empty.
 */
#include "logo/Core/osExcept.h"

#include <cstring>

namespace Tovik {

osExcept::osExcept(const char *message, int32_t code, const char *file, int32_t line)
    : mMessage(message ? message : ""), mCode(code), mLine(line) {
    const char *name = file ? std::strrchr(file, '/') : nullptr;
    mFile = name ? name + 1 : (file ? file : "");
}

} // namespace Tovik
