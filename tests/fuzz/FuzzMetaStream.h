#pragma once
// The meta-stream fuzz targets: the input with the given magic in its first four bytes, read as
// the header and the body of FuzzContent.h.
#include <cstring>
#include <vector>

#include "tests/fuzz/FuzzContent.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fuzz {

inline int ReadMetaStream(const uint8_t *data, size_t size, uint32_t magic) {
    Start();
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 4) {
        uint8_t stored[4] = {uint8_t(magic), uint8_t(magic >> 8), uint8_t(magic >> 16), uint8_t(magic >> 24)};
        std::memcpy(bytes.data(), stored, 4);
    }
    const String path = WriteInput("input.stream", bytes.data(), bytes.size());
    MetaStream stream;
    if (!stream.Open(path, MetaStream::eMode_Read))
        return 0;
    StreamContent content;
    content.Serialize(stream);
    stream.Seek(0, 0);
    std::vector<uint8_t> rest(static_cast<size_t>(stream.GetBytesLeft()));
    stream.serialize_bytes(rest.data(), static_cast<int32_t>(rest.size()));
    return 0;
}

} // namespace fuzz
