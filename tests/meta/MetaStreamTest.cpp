#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "meta/Blowfish.h"
#include "meta/MetaStream.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"
#include "tests/support/StartedProgram.h"

namespace {

using Bytes = std::vector<uint8_t>;

class MetaStreamTest : public ::testing::Test {
protected:
    String PathOf(const std::string &name) const { return String((folder.Path() / name).string().c_str()); }
    Bytes ReadFile(const std::string &name) const {
        const std::string text = ScratchFolder::Read((folder.Path() / name).string());
        return Bytes(text.begin(), text.end());
    }
    void WriteFile(const std::string &name, const Bytes &bytes) const {
        ScratchFolder::Write((folder.Path() / name).string(), std::string(bytes.begin(), bytes.end()));
    }
    // Writes the bytes as a stream's whole body.
    void WriteBody(const std::string &name, Bytes body) {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf(name), MetaStream::eMode_Write));
        stream.serialize_bytes(body.data(), static_cast<int32_t>(body.size()));
        ASSERT_TRUE(stream.Close());
    }
    bool HasLine(const std::string &text, const char *channel) const {
        for (const TextBuffer::Line *line = console.mTextBuffer.FirstLine(); line;
             line = console.mTextBuffer.NextLine(line))
            if (text == line->Text() &&
                ((!channel && !line->mChannel) ||
                 (channel && line->mChannel && std::strcmp(channel, line->mChannel) == 0)))
                return true;
        return false;
    }
    bool HasLineStartingWith(const std::string &start) const {
        for (const std::string &line : console.Lines())
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder.Path()))
            if (entry.path().filename().string().rfind("MetaStreamTemp_", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }

    PrefsSandbox folder;
    TestConsole console;
    LogCapture log;
};

Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

Bytes LittleEndian(std::initializer_list<int32_t> values) {
    Bytes bytes;
    for (int32_t value : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Text(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST_F(MetaStreamTest, EmptyWriteStreamClosesToMagicAndZeroCount) {
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf("empty.prop"), MetaStream::eMode_Write));
        EXPECT_EQ(stream.GetPos(), 0);
    } // destruction closes
    EXPECT_EQ(ReadFile("empty.prop"), (Bytes{0x53, 0x45, 0x42, 0x4D, 0, 0, 0, 0}));
    EXPECT_TRUE(Leftovers().empty());
}

// Block n after the magic: Blowfish when n % 64 == 0, as it is when n % 100 == 0, else inverted;
// a short last block as it is.
TEST_F(MetaStreamTest, BlockFormsFollowTheBlockNumber) {
    const size_t afterMagic = 64 * 1601 + 10;
    const Bytes body = Pattern(afterMagic - 4); // the header's count takes the first four bytes
    WriteBody("blocks.bin", body);
    const Bytes file = ReadFile("blocks.bin");
    ASSERT_EQ(file.size(), 4 + afterMagic);
    const Bytes plain = Concat({LittleEndian({0}), body});

    Blowfish cipher;
    cipher.Initialize();
    auto block = [&](size_t n) { return Bytes(file.begin() + 4 + 64 * n, file.begin() + 4 + 64 * (n + 1)); };
    auto plainBlock = [&](size_t n) { return Bytes(plain.begin() + 64 * n, plain.begin() + 64 * (n + 1)); };
    for (size_t n : {0, 64, 128, 1600}) {
        Bytes stored = block(n);
        EXPECT_NE(stored, plainBlock(n)) << n;
        cipher.Decrypt(stored.data(), 64);
        EXPECT_EQ(stored, plainBlock(n)) << n;
    }
    for (size_t n : {100, 200, 1500})
        EXPECT_EQ(block(n), plainBlock(n)) << n;
    for (size_t n : {1, 2, 63, 65, 99, 101, 1599}) {
        Bytes stored = block(n);
        for (uint8_t &byte : stored)
            byte = static_cast<uint8_t>(~byte);
        EXPECT_EQ(stored, plainBlock(n)) << n;
    }
    EXPECT_TRUE(std::equal(file.end() - 10, file.end(), plain.end() - 10));

    MetaStream reader;
    ASSERT_TRUE(reader.Open(PathOf("blocks.bin"), MetaStream::eMode_Read));
    EXPECT_TRUE(reader.mbEncrypted);
    Bytes back(body.size());
    EXPECT_EQ(reader.serialize_bytes(back.data(), static_cast<int32_t>(back.size())),
              static_cast<int32_t>(back.size()));
    EXPECT_EQ(back, body);
    EXPECT_FALSE(reader.HasFailed());
}

TEST_F(MetaStreamTest, ShortAndWholeBlockFilesRoundTrip) {
    // Fewer than 64 bytes after the magic: stored as they are, although the magic says enciphered.
    WriteBody("short.bin", Text("abc"));
    EXPECT_EQ(ReadFile("short.bin"), Concat({Text("SEBM"), LittleEndian({0}), Text("abc")}));

    // Exactly 128 bytes after the magic: two transformed blocks and no plain tail.
    const Bytes body = Pattern(124);
    WriteBody("whole.bin", body);
    const Bytes file = ReadFile("whole.bin");
    ASSERT_EQ(file.size(), 132u);
    EXPECT_NE(Bytes(file.begin() + 68, file.end()), Bytes(body.begin() + 60, body.end()));

    for (size_t size : {0, 1, 59, 60, 61, 123, 124, 125, 5000, 70000, 200003}) {
        const Bytes data = Pattern(size);
        WriteBody("run.bin", data);
        MetaStream reader;
        ASSERT_TRUE(reader.Open(PathOf("run.bin"), MetaStream::eMode_Read));
        Bytes back(size);
        reader.serialize_bytes(back.data(), static_cast<int32_t>(size));
        EXPECT_EQ(back, data) << size;
        EXPECT_EQ(reader.GetBytesLeft(), 0) << size;
    }
}

// A stream written into memory holds the bytes the same stream writes into its file (header,
// cipher blocks, a body longer than one output chunk), and makes no file.
TEST_F(MetaStreamTest, WritingIntoMemoryGivesTheFilesBytes) {
    for (size_t size : {0, 59, 124, 70000, 200003}) {
        const Bytes data = Pattern(size);
        const auto write = [&](MetaStream &stream) {
            stream.AddVersionInfo("class Marker", 0x12345678u);
            Bytes copy = data;
            stream.serialize_bytes(copy.data(), static_cast<int32_t>(copy.size()));
            return stream.Close();
        };
        MetaStream toFile;
        ASSERT_TRUE(toFile.Open(PathOf("file.bin"), MetaStream::eMode_Write));
        ASSERT_TRUE(write(toFile));
        const size_t filesBefore = std::distance(std::filesystem::directory_iterator(folder.Path()),
                                                 std::filesystem::directory_iterator());
        Bytes memory = {1, 2, 3};
        MetaStream toMemory;
        ASSERT_TRUE(toMemory.OpenInMemory(memory));
        ASSERT_TRUE(write(toMemory));
        EXPECT_EQ(memory, ReadFile("file.bin")) << size;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()),
                  static_cast<std::ptrdiff_t>(filesBefore))
            << size;
    }
}

TEST_F(MetaStreamTest, PlainFilesReadWithTheirHeader) {
    WriteFile("plain.prop",
              Concat({Text("NIBM"), LittleEndian({2, 13}), Text("class Vector3"), LittleEndian({777}),
                      LittleEndian({3}), Text("int"), LittleEndian({-5}), LittleEndian({42})}));
    MetaStream stream;
    ASSERT_TRUE(stream.Open(PathOf("plain.prop"), MetaStream::eMode_Read));
    EXPECT_FALSE(stream.mbEncrypted);
    ASSERT_EQ(stream.mVersionInfo.mSize, 2);
    ASSERT_NE(stream.FindVersionInfo("class Vector3"), nullptr);
    EXPECT_EQ(stream.FindVersionInfo("class Vector3")->mVersionCrc, 777u);
    EXPECT_EQ(stream.FindVersionInfo("int")->mVersionCrc, static_cast<uint32_t>(-5));
    EXPECT_EQ(stream.FindVersionInfo("class vector3"), nullptr); // exact, case-sensitive
    EXPECT_EQ(stream.FindVersionInfo("in"), nullptr);
    EXPECT_EQ(stream.GetPos(), 40); // positions of a read stream count the magic and the header
    int32_t value = 0;
    stream.serialize_number(value);
    EXPECT_EQ(value, 42);
}

TEST_F(MetaStreamTest, OpenFailuresAreReported) {
    WriteFile("p", Text("PNG\x1a and more"));
    MetaStream notStream;
    EXPECT_FALSE(notStream.Open(PathOf("p"), MetaStream::eMode_Read));
    EXPECT_TRUE(HasLine("Open: \"" + std::string(PathOf("p").c_str()) + "\" is not a meta stream file.",
                        "FileSystem"));
    EXPECT_EQ(notStream.mpFile, nullptr);
    EXPECT_TRUE(notStream.Close());

    MetaStream missing;
    EXPECT_FALSE(missing.Open("nowhere.prop", MetaStream::eMode_Read));
    EXPECT_TRUE(HasLine("Open: Unable to open \"nowhere.prop\".", "FileSystem"));

    // A folder that does not exist: the file goes to the home directory.
    MetaStream noFolder;
    EXPECT_TRUE(noFolder.Open(PathOf("no/such/folder.prop"), MetaStream::eMode_Write));
    EXPECT_TRUE(HasLineStartingWith("Open: Unable to find directory \""));
    EXPECT_TRUE(noFolder.Close());
    EXPECT_EQ(ReadFile("folder.prop").size(), 8u);
}

TEST_F(MetaStreamTest, UnqualifiedWriteGoesToTheHomeDirectory) {
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open("home.prop", MetaStream::eMode_Write));
    }
    EXPECT_TRUE(HasLine(
        "MetaStreams open for write should have a qualified path name! Saving to home directory.", nullptr));
    EXPECT_EQ(ReadFile("home.prop").size(), 8u);
}

TEST_F(MetaStreamTest, BlocksCountTheirOwnSizeField) {
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf("blocks.prop"), MetaStream::eMode_Write));
        int32_t value = 5;
        stream.BeginBlock(); // outer: 4 + (4 + 4) + 4 + 1
        stream.BeginBlock();
        stream.serialize_number(value);
        stream.EndBlock();
        stream.serialize_number(value);
        stream.BeginBlock();
        stream.EndBlock();
        String text("x");
        stream.serialize_String(text);
        stream.EndBlock();
        EXPECT_EQ(stream.GetPos(), 25);
    }
    const Bytes file = ReadFile("blocks.prop");
    EXPECT_EQ(Bytes(file.begin() + 8, file.end()), Concat({LittleEndian({25, 8, 5, 5, 4, 1}), Text("x")}));
}

// A reader that takes less or more than a block holds goes on at the block's end, in enciphered
// files too, wherever the position falls among the cipher blocks.
TEST_F(MetaStreamTest, EndBlockResynchronisesInEncipheredFiles) {
    const int32_t kRecords = 3000;
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf("records.bin"), MetaStream::eMode_Write));
        for (int32_t i = 0; i < kRecords; ++i) {
            stream.BeginBlock();
            int32_t value = i;
            stream.serialize_number(value);
            Bytes filler = Pattern(static_cast<size_t>(i % 97));
            stream.serialize_bytes(filler.data(), static_cast<int32_t>(filler.size()));
            stream.EndBlock();
        }
        String tail("the end");
        stream.serialize_String(tail);
    }
    MetaStream reader;
    ASSERT_TRUE(reader.Open(PathOf("records.bin"), MetaStream::eMode_Read));
    ASSERT_TRUE(reader.mbEncrypted);
    for (int32_t i = 0; i < kRecords; ++i) {
        reader.BeginBlock();
        int32_t value = -1;
        reader.serialize_number(value);
        ASSERT_EQ(value, i);
        if (i % 3 == 1) {
            // Reads past its block; the end of the block puts it back.
            uint8_t extra[150];
            reader.serialize_bytes(extra, i % 97 + 40 < 150 ? i % 97 + 40 : 150);
        }
        reader.EndBlock();
    }
    String tail;
    reader.serialize_String(tail);
    EXPECT_EQ(tail, "the end");
    EXPECT_FALSE(reader.HasFailed());
    // Seeking back into an earlier cipher block reads its bytes again, undone.
    ASSERT_TRUE(reader.Seek(8 + 4, 0));
    int32_t first = -1;
    reader.serialize_number(first);
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(reader.Seek(1, 2));
    EXPECT_FALSE(reader.Seek(-1, 0));
}

TEST_F(MetaStreamTest, StringsAndBooleans) {
    const std::string longText(70000, 'q');
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf("strings.prop"), MetaStream::eMode_Write));
        for (const std::string &text :
             {std::string(), std::string(2045, 'a'), std::string(2046, 'b'), longText}) {
            String value(text.c_str());
            stream.serialize_String(value);
        }
        d_bool yes(true), no(false);
        stream.serialize_bool(yes).serialize_bool(no);
        char other = 'x';
        stream.serialize_bytes(&other, 1);
    }
    MetaStream reader;
    ASSERT_TRUE(reader.Open(PathOf("strings.prop"), MetaStream::eMode_Read));
    String kept("kept");
    reader.serialize_String(kept);
    EXPECT_EQ(kept, "kept"); // a length of 0 leaves the old text
    String a, b, c;
    reader.serialize_String(a).serialize_String(b).serialize_String(c);
    EXPECT_EQ(std::string(a.c_str()), std::string(2045, 'a'));
    EXPECT_EQ(std::string(b.c_str()), std::string(2046, 'b'));
    EXPECT_EQ(std::string(c.c_str()), longText);
    d_bool x, y, z(true);
    reader.serialize_bool(x).serialize_bool(y).serialize_bool(z);
    EXPECT_TRUE(x);
    EXPECT_FALSE(y);
    EXPECT_FALSE(z); // only '1' reads as true
}

TEST_F(MetaStreamTest, TemporaryFilesAreNumberedAndRemoved) {
    MetaStream first, second;
    ASSERT_TRUE(first.Open(PathOf("a.prop"), MetaStream::eMode_Write));
    ASSERT_TRUE(second.Open(PathOf("b.prop"), MetaStream::eMode_Write));
    const int number = std::stoi(std::string(first.mTempName.c_str()).substr(15));
    EXPECT_EQ(first.mTempName, ("MetaStreamTemp_" + std::to_string(number)).c_str());
    EXPECT_EQ(second.mTempName, ("MetaStreamTemp_" + std::to_string(number + 1)).c_str());
    EXPECT_EQ(Leftovers().size(), 2u); // beside their targets
    EXPECT_TRUE(first.Close());
    EXPECT_TRUE(second.Close());
    EXPECT_TRUE(Leftovers().empty());

    // A second Close writes nothing more and reports success.
    std::filesystem::remove(folder.Path() / "a.prop");
    EXPECT_TRUE(first.Close());
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "a.prop"));
}

// Another program writing into the same folder numbers its temporary files the same way: a name it
// holds is skipped, and its file is left as it was.
TEST_F(MetaStreamTest, TemporaryNamesHeldByOthersAreSkipped) {
    MetaStream first;
    ASSERT_TRUE(first.Open(PathOf("first.prop"), MetaStream::eMode_Write));
    const int number = std::stoi(std::string(first.mTempName.c_str()).substr(15));
    const std::string held = "MetaStreamTemp_" + std::to_string(number + 1);
    WriteFile(held, Text("another program's body"));

    MetaStream second;
    ASSERT_TRUE(second.Open(PathOf("second.prop"), MetaStream::eMode_Write));
    EXPECT_EQ(second.mTempName, ("MetaStreamTemp_" + std::to_string(number + 2)).c_str());
    second.serialize_bytes(const_cast<char *>("mine"), 4);
    EXPECT_TRUE(second.Close());
    EXPECT_TRUE(first.Close());
    EXPECT_EQ(ReadFile(held), Text("another program's body"));
    EXPECT_EQ(ReadFile("second.prop"), Concat({Text("SEBM"), LittleEndian({0}), Text("mine")}));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{held});
}

// Two programs started alike (the same temporary numbers) write into one folder at once: both open
// their streams before either closes. Every target ends up with its own writer's content. The second
// program is this test program again, running this test as the second writer: its environment names
// the folder and the temporary number to start from, and its descriptor 3 is its end of the socket
// the two meet on.
TEST_F(MetaStreamTest, TwoProgramsWritingIntoOneFolderKeepTheirOwnContent) {
    constexpr int kFiles = 20;
    constexpr int kSecondsLimit = 300; // only a hang guard: the second program starts in a second or two
    const char *secondWriter = std::getenv("META_STREAM_SECOND_WRITER");
    const std::string target = secondWriter ? secondWriter : folder.Path().string();
    auto name = [&](char writer, int i) {
        return String((target + "/" + std::string(1, writer) + std::to_string(i) + ".prop").c_str());
    };
    auto body = [](char writer, int i) { return std::string(static_cast<size_t>(50 + i), writer); };
    // Each side says it has opened and waits for the other; false when the other is gone.
    auto meet = [](int socket) {
        char byte = 0;
        return send(socket, &byte, 1, MSG_NOSIGNAL) == 1 && recv(socket, &byte, 1, 0) == 1;
    };
    auto writeAll = [&](char writer, int socket) {
        for (int i = 0; i < kFiles; ++i) {
            std::string text = body(writer, i);
            MetaStream stream;
            if (!stream.Open(name(writer, i), MetaStream::eMode_Write) || !meet(socket))
                return false;
            stream.serialize_bytes(text.data(), static_cast<int32_t>(text.size()));
            if (!stream.Close())
                return false;
        }
        return true;
    };
    // The program's next temporary number: a stream written into its own folder takes one.
    auto nextNumber = [&] {
        MetaStream probe;
        if (!probe.Open(PathOf("probe.prop"), MetaStream::eMode_Write))
            return INT_MAX;
        return std::stoi(std::string(probe.mTempName.c_str()).substr(15)) + 1;
    };
    constexpr int kSecondSocket = 3;
    if (secondWriter) {
        const char *number = std::getenv("META_STREAM_FIRST_NUMBER");
        const int first = number ? std::atoi(number) : 0;
        while (nextNumber() < first) {
        }
        EXPECT_TRUE(writeAll('b', kSecondSocket));
        close(kSecondSocket);
        return;
    }

    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    const std::unique_ptr<int, void (*)(int *)> closing(sockets, [](int *ends) {
        for (int i = 0; i < 2; ++i)
            if (ends[i] >= 0)
                close(ends[i]);
    });
    const timeval limit{kSecondsLimit, 0};
    for (int socket : sockets)
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    StartedProgram::Options options;
    options.environment = {"META_STREAM_SECOND_WRITER=" + target,
                           "META_STREAM_FIRST_NUMBER=" + std::to_string(nextNumber()), "GTEST_OUTPUT"};
    options.output = options.errors = StartedProgram::Stream::kCapture;
    options.descriptors = {{kSecondSocket, sockets[1]}};
    std::vector<std::string> command = StartedProgram::ThisProgram();
    command.push_back("--gtest_filter=MetaStreamTest.TwoProgramsWritingIntoOneFolderKeepTheirOwnContent");
    StartedProgram second(command, options);
    close(sockets[1]);
    sockets[1] = -1;
    ASSERT_TRUE(second.Started()) << second.Error();
    EXPECT_TRUE(writeAll('a', sockets[0]));
    close(sockets[0]); // a second writer still waiting sees the end
    sockets[0] = -1;
    const StartedProgram::End end = second.Wait(std::chrono::seconds(kSecondsLimit));
    EXPECT_TRUE(end.inTime && end.status == 0) << "the second writer ended with " << end.status << ":\n"
                                               << second.Output();

    int wrong = 0; // the first few are shown
    for (char writer : {'a', 'b'})
        for (int i = 0; i < kFiles; ++i) {
            const std::string expected = body(writer, i);
            std::string back(expected.size() + 1, '?');
            MetaStream reader;
            int32_t got = 0;
            if (reader.Open(name(writer, i), MetaStream::eMode_Read))
                got = reader.serialize_bytes(back.data(), static_cast<int32_t>(back.size()));
            back.resize(static_cast<size_t>(std::max(got, 0)));
            if (back != expected && ++wrong <= 5)
                ADD_FAILURE() << name(writer, i).c_str() << " holds \"" << back << "\"";
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(Leftovers().empty());
}

// A writer that fails its stream leaves the file that was there, and Close says so.
TEST_F(MetaStreamTest, AFailedWriteStreamKeepsTheOldFile) {
    WriteBody("kept.prop", Bytes{1, 2, 3});
    const Bytes before = ReadFile("kept.prop");
    MetaStream stream;
    ASSERT_TRUE(stream.Open(PathOf("kept.prop"), MetaStream::eMode_Write));
    stream.serialize_bytes(const_cast<char *>("new"), 3);
    stream.Fail("no image");
    EXPECT_FALSE(stream.Close());
    EXPECT_EQ(ReadFile("kept.prop"), before);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_TRUE(HasLineStartingWith("Write: "));
}

TEST_F(MetaStreamTest, HeaderListsEachClassOnce) {
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf("header.prop"), MetaStream::eMode_Write));
        stream.AddVersionInfo("class Outer", 1);
        stream.AddVersionInfo("int", 2);
        stream.AddVersionInfo("class Outer", 3);
        EXPECT_EQ(stream.mVersionInfo.mSize, 2);
    }
    MetaStream reader;
    ASSERT_TRUE(reader.Open(PathOf("header.prop"), MetaStream::eMode_Read));
    ASSERT_EQ(reader.mVersionInfo.mSize, 2);
    EXPECT_EQ(reader.mVersionInfo.mpStorage[0].mTypeName, "class Outer");
    EXPECT_EQ(reader.mVersionInfo.mpStorage[0].mVersionCrc, 1u);
    EXPECT_EQ(reader.mVersionInfo.mpStorage[1].mTypeName, "int");
}

// Counts and lengths are bounded by what is left of the file; a damaged file fails with a line.
TEST_F(MetaStreamTest, DamagedCountsAndLengthsFailTheRead) {
    const struct {
        const char *name;
        Bytes file;
    } headers[] = {
        {"negative.prop", Concat({Text("NIBM"), LittleEndian({-1})})},
        {"huge.prop", Concat({Text("NIBM"), LittleEndian({0x10000000, 3}), Text("int"), LittleEndian({0})})},
        {"longname.prop", Concat({Text("NIBM"), LittleEndian({1, 5000}), Text("int")})},
        {"cut.prop", Concat({Text("NIBM"), LittleEndian({1, 3}), Text("in")})},
    };
    for (const auto &header : headers) {
        WriteFile(header.name, header.file);
        MetaStream stream;
        EXPECT_FALSE(stream.Open(PathOf(header.name), MetaStream::eMode_Read)) << header.name;
        EXPECT_TRUE(HasLineStartingWith("Read: \"" + std::string(PathOf(header.name).c_str()) + "\""))
            << header.name;
        EXPECT_EQ(stream.mpFile, nullptr);
    }

    WriteFile("body.prop",
              Concat({Text("NIBM"), LittleEndian({0, 0x7FFFFFF0}), Text("abc"), LittleEndian({-3})}));
    MetaStream stream;
    ASSERT_TRUE(stream.Open(PathOf("body.prop"), MetaStream::eMode_Read));
    String text("old");
    stream.serialize_String(text);
    EXPECT_EQ(text, "old");
    EXPECT_TRUE(stream.HasFailed());
    EXPECT_FALSE(stream.CheckCount(1, 1, "element count")); // a failed stream stays failed
}

TEST_F(MetaStreamTest, ReadingPastTheEndGivesTheTrueCountAndNoStaleBytes) {
    for (const bool enciphered : {false, true}) {
        if (enciphered)
            WriteBody("end.prop", Pattern(200));
        else
            WriteFile("end.prop", Concat({Text("NIBM"), LittleEndian({0}), Pattern(200)}));
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf("end.prop"), MetaStream::eMode_Read));
        Bytes buffer(150, 0xEE);
        EXPECT_EQ(stream.serialize_bytes(buffer.data(), 150), 150);
        EXPECT_EQ(stream.serialize_bytes(buffer.data(), 150), 50) << enciphered;
        EXPECT_TRUE(std::all_of(buffer.begin() + 50, buffer.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(stream.HasFailed());
        int32_t value = 99;
        stream.serialize_number(value);
        EXPECT_EQ(value, 0);
    }
}

// A close that cannot write the new file leaves the old one as it was.
TEST_F(MetaStreamTest, FailedCloseKeepsTheFileThatWasThere) {
    const Bytes old = Concat({Text("NIBM"), LittleEndian({0}), Text("old contents")});
    WriteFile("keep.prop", old);
    // Past the limit a write fails as on a full disk, once the signal that would end us is ignored.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool closed;
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf("keep.prop"), MetaStream::eMode_Write));
        Bytes big = Pattern(100000);
        stream.serialize_bytes(big.data(), static_cast<int32_t>(big.size()));
        closed = stream.Close();
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(closed);
    EXPECT_EQ(ReadFile("keep.prop"), old);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_TRUE(HasLineStartingWith("Close: Unable to write \"MetaStreamTemp_"));
    // Beside the console's line, one on the log names the file, its folder, why, and what to do.
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "WARNING [FileSystem] \"keep.prop\" cannot be written into \"" + folder.Path().string() +
                            "/\" (File too large); what was saved before is kept. To give the game a folder it "
                            "can write, set QUORVANE_USER_DIRECTORY to one of its own, which no other game uses: "
                            "the game then writes its saves and preferences there and finds its files there first "
                            "(another game's saves there would be loaded, its prefs.prop written into, and a "
                            "_boot.lua there run in place of the game's own)");
}

// The temporary file lies beside its target, never in the working folder (the game's data folder,
// which a read-only install cannot write): a target in a folder that can be written is written.
TEST_F(MetaStreamTest, AWorkingFolderThatCannotBeWrittenDoesNotStopAWriteElsewhere) {
    const std::filesystem::path gone = folder.Path() / "gone";
    std::filesystem::create_directories(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone); // no file can be made in it now, not even by root
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf("elsewhere.prop"), MetaStream::eMode_Write));
        stream.serialize_bytes(const_cast<char *>("body"), 4);
        EXPECT_EQ(Leftovers().size(), 1u);
        EXPECT_TRUE(stream.Close());
    }
    std::filesystem::current_path(folder.Path());
    EXPECT_EQ(ReadFile("elsewhere.prop"), Concat({Text("SEBM"), LittleEndian({0}), Text("body")}));
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_TRUE(log.Lines().empty());
}
