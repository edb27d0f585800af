// Fuzz target: a plain meta stream, its header and a body of containers, values and blocks.
#include "tests/fuzz/FuzzMetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz::ReadMetaStream(data, size, MetaStream::kPlainMagic);
}
