/*
 * Lets a test send an object through a real file and look at the exact bytes. Write and Read open
 * a stream on a path in the scratch folder and hand it to Serialize, which runs the type's
 * serialize operation; Body then returns what Write stored, to be compared with the bytes BytesOf
 * builds. A file has to be written before Read or Body is called with its name.
 */
#pragma once
// A scratch folder, a console and the name table, with objects written to and read from meta
// streams through their descriptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/IntrinsicOperations.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/meta/NamedTypesTest.h"
#include "tests/support/PrefsSandbox.h"

template <class T> MetaClassDescription *Describe() {
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// The table is on (NamedTypesTest) before a derived fixture's members are built.
class StreamFixture : public NamedTypesTest {
protected:
    using Bytes = std::vector<uint8_t>;

    // The basic types need their serializers in place before a test writes its first object.
    void SetUp() override { RegisterIntrinsicSerializers(); }
    String PathOf(const std::string &name) const { return String((folder.Path() / name).string().c_str()); }

    // One call both writes and reads, depending on the stream's mode, which is why objects are
    // taken by non-const reference. The general serializer is passed along for types whose
    // description has none of its own.
    template <class T> static void Serialize(T &object, MetaStream &stream) {
        PerformMetaOperation(&object, Describe<T>(), nullptr, MetaOp_Serialize,
                             &Meta::MetaOperation_Serialize, &stream);
    }
    template <class T> bool Write(const std::string &name, T &object) {
        MetaStream stream;
        if (!stream.Open(PathOf(name), MetaStream::eMode_Write))
            return false;
        Serialize(object, stream);
        // The result of Close is the result of the whole write.
        return stream.Close();
    }
    // True when the stream read without failing.
    template <class T> bool Read(const std::string &name, T &object) {
        MetaStream stream;
        if (!stream.Open(PathOf(name), MetaStream::eMode_Read))
            return false;
        Serialize(object, stream);
        return !stream.HasFailed();
    }
    // A written file's body: what follows the magic and the header.
    Bytes Body(const std::string &name) {
        MetaStream stream;
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(stream.Open(PathOf(name), MetaStream::eMode_Read));
        // Opening has already consumed the magic and header, so the bytes left are exactly the
        // body.
        Bytes bytes(static_cast<size_t>(stream.GetBytesLeft()));
        stream.serialize_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        return bytes;
    }
    // A plain file of that body with an empty header.
    void WriteBody(const std::string &name, const Bytes &body) {
        Bytes file = {'N', 'I', 'B', 'M', 0, 0, 0, 0};
        file.insert(file.end(), body.begin(), body.end());
        // The string is built from iterators, not from a C string, so zero bytes in the file do
        // not cut it short.
        ScratchFolder::Write(PathOf(name).c_str(), std::string(file.begin(), file.end()));
    }
    bool HasLine(const std::string &text) const {
        for (const std::string &line : console.Lines())
            if (line == text)
                return true;
        return false;
    }
    // With a start position of 0, rfind can match only at the beginning of the line, so a hit
    // further in does not count.
    bool HasLineStartingWith(const std::string &start) const {
        for (const std::string &line : console.Lines())
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }

    PrefsSandbox folder;
    TestConsole console;
};

// Little-endian bytes of 32-bit values and of texts, joined.
inline void AppendBytes(std::vector<uint8_t> &) {}
// Declared ahead because the two overloads call each other: in BytesOf(26, 18, "a") the integer
// version must already know the text version.
template <class... Rest> void AppendBytes(std::vector<uint8_t> &bytes, int32_t value, Rest... rest);
template <class... Rest> void AppendBytes(std::vector<uint8_t> &bytes, const char *text, Rest... rest);
template <class... Rest> void AppendBytes(std::vector<uint8_t> &bytes, int32_t value, Rest... rest) {
    // Lowest byte first, so 26 becomes 1A 00 00 00. The cast to unsigned makes a negative value go
    // out as its bit pattern.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    AppendBytes(bytes, rest...);
}
template <class... Rest> void AppendBytes(std::vector<uint8_t> &bytes, const char *text, Rest... rest) {
    // Neither a length nor the closing zero is added; a caller who expects a length passes it as a
    // number before the text.
    for (const char *at = text; *at; ++at)
        bytes.push_back(static_cast<uint8_t>(*at));
    AppendBytes(bytes, rest...);
}
// Takes integers and texts in file order. A float argument would be converted to an integer, not
// stored as its bits.
template <class... Parts> std::vector<uint8_t> BytesOf(Parts... parts) {
    std::vector<uint8_t> bytes;
    AppendBytes(bytes, parts...);
    return bytes;
}
