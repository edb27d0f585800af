/*
 * Logs a failed condition with the file name after its last slash; a null file gives an empty
 * name.
 */
#include "logo/Core/Assertion.h"

#include "logo/Core/LogChannel.h"

#include <cstring>

void ReportAssertion(const char *condition, const char *file, int32_t line) {
    static LogChannel channel("com.Ostrevane.assert");
    const char *name = file ? std::strrchr(file, '/') : nullptr;
    channel.Error("%s (%s:%d)", condition, name ? name + 1 : (file ? file : ""), line);
}
