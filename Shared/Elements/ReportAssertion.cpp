/*
 * Writes one error line per failed check and returns to the caller; a null message or file name is
 * printed as empty text.
 */
#include "Shared/Elements/ReportAssertion.h"

#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/TovikExceptions.h"

namespace {

constinit LogChannel gAssertLog("com.Ostrevane.assert", nullptr, 4);

} // namespace

void ReportAssertion(const char *message, const char *sourcePath, int line) {
    const char *file = Tovik::SourceFileName(sourcePath);
    gAssertLog.Error("%s (%s:%d)", message ? message : "", file ? file : "", line);
}
