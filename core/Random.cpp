#include "core/Random.h"

#include <cstdlib>

namespace {

int32_t StandardSource() {
    return static_cast<int32_t>(std::rand());
}

Random::Source gSource = &StandardSource;

} // namespace

double Random::Unit() {
    const int32_t drawn = gSource();
    // Only the non-negative 31-bit range counts: a scripted value outside it cannot leave [0, 1).
    const uint32_t bits = static_cast<uint32_t>(drawn) & 0x7FFFFFFFu;
    return static_cast<double>(bits) / 2147483648.0;
}

void Random::Restart() {
    std::srand(1);
}

void Random::SetSource(Source source) {
    gSource = source ? source : &StandardSource;
}
