/*
 * Repeats write(2) until the whole size is out, moving past what each call took; a size of 0
 * succeeds without a call.
 */
#include "Shared/Elements/WriteWhole.h"

#include <cerrno>
#include <unistd.h>

bool WriteWhole(int descriptor, const void *bytes, size_t size) {
    const char *at = static_cast<const char *>(bytes);
    while (size > 0) {
        const ssize_t wrote = write(descriptor, at, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        at += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}
