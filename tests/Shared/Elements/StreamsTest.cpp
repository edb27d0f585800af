/*
 * Exercises the engine's file streams, plain and scrambled. A scrambled file is a four-byte tag
 * followed by content scrambled with a key that changes at each byte. Opening with detection
 * checks for that tag and returns either an unscrambling stream or a plain file stream still at
 * its start. Since the same routine scrambles and unscrambles, writer and reader must begin from
 * the same start key and handle the bytes in the same order. The remaining tests cover path
 * matching, the exceptions raised on failure, and reading by line, token or delimiter.
 */
#include "Shared/Elements/OpenFileStream.h"
#include "Shared/Elements/SFile.h"
#include "Shared/Elements/SimpleStreamCrypt.h"
#include "Shared/Elements/TovikExceptions.h"
#include "platform/Cocoa/Bundle.h"
#include "tests/support/PrefsSandbox.h"
#include "tests/support/ResourceFolderGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

using Tovik::SimpleStreamCrypt;

namespace {

class Streams : public ::testing::Test {
protected:
    void SetUp() override { Bundle::SetResourceFolder(sandbox.Path().string()); }

    // Writes content as a scrambled file: the tag, then the content scrambled from the start key.
    static void WriteScrambled(const std::string &name, const std::string &content) {
        std::string bytes = "\x79\x72\x63\x73";
        std::string body(content.size(), '\0');
        // The key starts at the first content byte; the tag is stored as it is and uses up none of
        // it.
        int32_t key = SimpleStreamCrypt::StartKey();
        SimpleStreamCrypt::Scramble(reinterpret_cast<const uint8_t *>(content.data()),
                                    reinterpret_cast<uint8_t *>(body.data()), static_cast<int32_t>(content.size()), key);
        ScratchFolder::Write(name, bytes + body);
    }

    // The contents arrive in a buffer that the caller must release with free. The string is built
    // from the size, not up to a terminator, so zero bytes in the content survive.
    static std::string ReadAll(Tovik::SStream &stream) {
        void *buffer = nullptr;
        int32_t size = -1;
        Tovik::ReadStreamContents(stream, &buffer, &size, 1);
        std::string text(static_cast<char *>(buffer), static_cast<size_t>(size));
        std::free(buffer);
        return text;
    }

    const ResourceFolderGuard resources;
    PrefsSandbox sandbox;
};

} // namespace

TEST(SimpleStreamCryptKey, ScramblingRotatesTheKeyOneBitPerByteAndUndoesItself) {
    const int32_t k = 0x81; // bit 7 comes round to bit 0
    const uint8_t zeros[3] = {};
    uint8_t scrambled[3];
    uint8_t back[3];
    int32_t key = k;
    // Zeros bring out the key's own low byte: 0x81 first, then rotated left to 0x03, then to 0x06.
    SimpleStreamCrypt::Scramble(zeros, scrambled, 3, key);
    EXPECT_EQ(scrambled[0], 0x81);
    EXPECT_EQ(scrambled[1], 0x03);
    EXPECT_EQ(scrambled[2], 0x06);
    // Undoing works only from the same starting key, so it is set back before the second pass.
    key = k;
    SimpleStreamCrypt::Scramble(scrambled, back, 3, key);
    EXPECT_EQ(std::memcmp(back, zeros, 3), 0);
}

TEST_F(Streams, TheStartKeyIsASetting) {
    PrefsSandbox::WriteDefaults(PrefsSandbox::Section("streams", {{"scrambleStart", "1"}}));
    // The folder is set again once the new defaults are on disk, and only then is the key asked
    // for.
    Bundle::SetResourceFolder(sandbox.Path().string());
    EXPECT_EQ(SimpleStreamCrypt::StartKey(), 1);
}

TEST_F(Streams, AScrambledFileOpenedWithDetectionReadsBackUnscrambled) {
    const std::string content = "!!ARBvp1.0\nEND\n";
    WriteScrambled("shader.txt", content);
    const int32_t size = static_cast<int32_t>(content.size()) + 4;

    std::unique_ptr<Tovik::SStream> stream = Tovik::OpenFileStream("shader.txt", 'r', true);
    ASSERT_TRUE(dynamic_cast<SimpleStreamCrypt *>(stream.get()));
    // The tag is hidden from the caller: 19 bytes lie on disk, 15 are reported.
    EXPECT_EQ(stream->GetLength(), size - 4);
    EXPECT_EQ(ReadAll(*stream), content);
    // The key for a byte depends on how many bytes came before it, and this stream offers no
    // position or jumps, so its content has to be read in order.
    EXPECT_THROW(stream->Tell(), Tovik::notSupported);
    EXPECT_THROW(stream->Seek(0, true), Tovik::notSupported);

    // Without detection the file comes back raw, tag included.
    std::unique_ptr<Tovik::SStream> raw = Tovik::OpenFileStream("shader.txt", 'r', false);
    ASSERT_TRUE(dynamic_cast<Tovik::SFile *>(raw.get()));
    EXPECT_EQ(raw->GetLength(), size);
    EXPECT_EQ(ReadAll(*raw).substr(0, 4), "\x79\x72\x63\x73");
}

TEST_F(Streams, WritingThroughTheScramblerMakesAFileTheReaderUndoes) {
    {
        auto file = std::make_unique<Tovik::SFile>();
        file->Open("out.txt", 'w');
        SimpleStreamCrypt crypt;
        // release() gives up the pointer, so the local unique_ptr will not delete the file that
        // the scrambler now uses.
        crypt.Attach(file.release());
        int32_t written = 0;
        // The count covers the caller's bytes only, not the tag. A null count pointer is accepted
        // as well, as the next write shows.
        crypt.Write("hello", 5, &written);
        crypt.Write(" world", 6, nullptr);
        EXPECT_EQ(written, 5);
    }
    // The block above has ended, so the scrambler is destroyed before the file is read back.
    const std::string bytes = ScratchFolder::Read("out.txt");
    // 4 bytes of tag, 5 of "hello" and 6 of " world".
    ASSERT_EQ(bytes.size(), 15u);
    EXPECT_EQ(bytes.substr(0, 4), "\x79\x72\x63\x73");
    EXPECT_NE(bytes.substr(4), "hello world");
    std::unique_ptr<Tovik::SStream> stream = Tovik::OpenFileStream("out.txt", 'r', true);
    // The key ran on from the first write into the second, so one continuous read undoes both.
    EXPECT_EQ(ReadAll(*stream), "hello world");
}

TEST_F(Streams, AReadPastTheEndUnscramblesOnlyWhatArrived) {
    WriteScrambled("short.txt", "abc");
    std::unique_ptr<Tovik::SStream> stream = Tovik::OpenFileStream("short.txt", 'r', true);
    char buffer[8];
    std::memset(buffer, '#', sizeof(buffer));
    int32_t done = -1;
    EXPECT_EQ(stream->Read(buffer, 8, &done), 3);
    EXPECT_EQ(done, 3);
    // Only the 3 bytes that arrived are touched; the filler after them must not be run through the
    // key.
    EXPECT_EQ(std::string(buffer, 8), "abc#####");
    EXPECT_EQ(stream->Read(buffer, 8, nullptr), 0);
}

TEST_F(Streams, ShortOrPlainFilesStayPlainFileStreamsAtTheirStart) {
    ScratchFolder::Write("tiny.txt", "\x79\x72\x63");
    std::unique_ptr<Tovik::SStream> stream = Tovik::OpenFileStream("tiny.txt", 'r', true);
    ASSERT_TRUE(dynamic_cast<Tovik::SFile *>(stream.get()));
    // Looking for the tag must not use up any bytes, even when the file is too short to hold one.
    EXPECT_EQ(stream->Tell(), 0);
    EXPECT_EQ(ReadAll(*stream), "\x79\x72\x63");
}

TEST_F(Streams, EnginePathsAreFoundWithoutRegardToCase) {
    ScratchFolder::Write("Vtx_Programs/Light.txt", "light");
    Tovik::SFile file;
    file.Open("vtx_programs\\light.txt", 'r');
    EXPECT_EQ(ReadAll(file), "light");
    // The same object is opened again without an explicit close, and reading begins anew at the
    // first byte.
    file.OpenLocalized("VTX_PROGRAMS/LIGHT.TXT", 'r');
    EXPECT_EQ(ReadAll(file), "light");
}

TEST_F(Streams, OpeningFailuresRaiseTheirExceptions) {
    Tovik::SFile file;
    // This file does not exist either, so the bad mode is judged before the file is looked for.
    EXPECT_THROW(file.Open("any.txt", 'x'), Tovik::badParameter);
    EXPECT_THROW(file.Open("missing.txt", 'r'), Tovik::openFailure);
    EXPECT_THROW(file.Read(nullptr, 0, nullptr), Tovik::noStream);
    try {
        Tovik::OpenFileStream("missing.txt", 'r', true);
        FAIL() << "opening a missing file raised nothing";
    } catch (const std::exception &error) {
        // The type must be exactly std::exception, not a class derived from it, so a handler for
        // openFailure alone would miss this one.
        EXPECT_EQ(typeid(error), typeid(std::exception));
    }
    Tovik::SStream base;
    EXPECT_THROW(base.GetLength(), Tovik::notSupported);
}

TEST_F(Streams, LinesTokensAndDelimitedTextAreReadFromTheCurrentPosition) {
    ScratchFolder::Write("text.txt", "first line is longer than twenty bytes\n  token rest;tail");
    Tovik::SFile file;
    file.Open("text.txt", 'r');
    EXPECT_STREQ(file.ReadLine(false), "first line is longer than twenty bytes\n");
    // With true the read stops after a token: leading blanks are kept, and the blank behind it
    // stays for the next read.
    EXPECT_STREQ(file.ReadLine(true), "  token");
    // The delimiter is part of the returned text and is consumed with it.
    EXPECT_STREQ(file.ReadUntil(";"), " rest;");
    EXPECT_STREQ(file.ReadLine(false), "tail");
    // A last line without a newline is still returned; null comes only when nothing is left.
    EXPECT_EQ(file.ReadLine(false), nullptr);
}
