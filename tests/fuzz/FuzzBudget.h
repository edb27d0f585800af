#pragma once
// What one fuzz input may cost for a run to afford it on a slow, busy machine under the sanitizers,
// where an input past the run's per-input limit is reported as a hang.
#include <cstdint>

namespace fuzz {

// The most pixels an image input may have: a texture and its levels of 1000 x 1000 pixels (a valid
// GIF of 43 bytes can state it) took over two seconds here with the machine half busy, against a
// limit of five; 512 x 512 take under one.
constexpr int64_t kImagePixelBudget = int64_t{1} << 18;

} // namespace fuzz
