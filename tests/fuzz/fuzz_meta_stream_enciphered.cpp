// Fuzz target: an enciphered meta stream, its cipher blocks, header and the same body.
#include "tests/fuzz/FuzzMetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz::ReadMetaStream(data, size, MetaStream::kEncipheredMagic);
}
