#pragma once
// Formatted input over a character source, with the C library's rules for the conversions the
// library uses: %d %i %u %o %x %X, %f %e %g %E %G %F, %s, %c, %[...], %n and %%, with assignment
// suppression (*), field widths and the length modifiers hh, h, l, ll, L, j, z and t.
#include <cstdarg>
#include <cstdint>

namespace Tovik {

class SStream;

// The state of one SStream::ScanFormat: the stream and the end-of-input flag.
struct StreamScanState {
    SStream *stream;
    int32_t ended;
};

enum StreamScanAction { kScanGet = 0, kScanGiveBack = 1, kScanEnded = 2 };

// Get: the next byte (0 to 255), or 0 with the end flag set when none is left. Give back: steps the
// stream back one byte, clears the end flag and returns the character. Ended: 1 when the flag is set.
int32_t StreamScanCallback(void *state, int32_t character, int32_t action);

using ScanSource = int32_t (*)(void *state, int32_t character, int32_t action);

// Runs the format (4-byte characters, zero-terminated) over the source; the number of items
// assigned, or -1 when the input ends before the first item is assigned.
int32_t ScanFormattedInput(const int32_t *format, va_list arguments, ScanSource source, void *state);

} // namespace Tovik
