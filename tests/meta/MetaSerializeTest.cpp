/*
 * Registers small classes with the meta system and checks what their serialization writes, reads
 * back and records as a version. Each class builds its description in a registration callback, and
 * PerformMetaOperation then uses that description to walk an object in both directions, the mode
 * of the open stream deciding which. The bytes of an object follow the order in which its members
 * were added, while the stream's header names its class with a checksum of the layout. A reader
 * compares that checksum with the compiled one, and if they differ it needs a stored version file
 * to find its way through the older bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Crc32.h"
#include "core/Flags.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "meta/SerializedVersionInfo.h"
#include "tests/meta/StreamFixture.h"

namespace serialize_test {

// Pairs a member written bare with one written inside a size block. The tests build it with
// braces, so the fields must stay in this order and the struct must stay an aggregate.
struct Sample {
    float x = 0.0f;
    String s;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Sample>([](MetaClassDescription &description) {
            // The storage is static so that it outlives this callback: a class description chains
            // its members in a linked list that is walked long after registration.
            static MetaHelpers::MemberStorage<float> x;
            static MetaHelpers::MemberStorage<String> s;
            // The order of these calls matters. It sets the order of the bytes in the stream and
            // the order in which names and types enter the version checksum, so swapping two calls
            // changes both.
            MetaHelpers::AddMember(description, x, "x", MetaHelpers::MemberOffset<Sample>(&Sample::x));
            MetaHelpers::AddMember(description, s, "s", MetaHelpers::MemberOffset<Sample>(&Sample::s));
        });
    }
};

// Written only through its own serializer: four bytes of its eight.
struct Short {
    int32_t value = 0;
    int32_t unused = 0;
    // Runs for writing and reading alike, since serialize_number stores or loads according to the
    // stream's mode. The stream arrives as the untyped last argument of PerformMetaOperation, so
    // the cast holds only while callers pass a MetaStream there.
    static void Serialize(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                          void *pArgs) {
        static_cast<MetaStream *>(pArgs)->serialize_number(static_cast<Short *>(pObj)->value);
    }
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Short>([](MetaClassDescription &description) {
            // Without a size block no length precedes the object, so a reader cannot learn from
            // the stream how far it reaches. Its size in the layout, 8 bytes, has to settle that.
            description.mFlags |= MetaClassDescription::kNoSizeBlock;
            static MetaOperationDescription serialize;
            // The installed function takes the place of the member walk, which is why this class
            // adds no members and still writes something.
            MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &Serialize);
        });
    }
};

// A class that opts out as a whole. It does describe a member, so the tests can show that the
// class flag wins over having something to write.
struct Hidden {
    int32_t value = 0;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Hidden>([](MetaClassDescription &description) {
            description.mFlags |= MetaClassDescription::kNotSerialized;
            static MetaHelpers::MemberStorage<int> value;
            // The offset is 0 because value is the first and sole field; a field placed before it
            // would make this wrong.
            MetaHelpers::AddMember(description, value, "value", 0);
        });
    }
};

// Puts one member of each kind in a row: a bare boolean, a member flagged out, a member whose
// class is flagged out, a padded one and a plain one. The last member shows whether the ones
// before it took the right number of bytes.
struct Mixed {
    d_bool flag;
    int32_t skipped = 0;
    Hidden hidden;
    Short shortOne;
    int32_t last = 0;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Mixed>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<d_bool> flag;
            static MetaHelpers::MemberStorage<int> skipped, last;
            static MetaHelpers::MemberStorage<Hidden> hidden;
            static MetaHelpers::MemberStorage<Short> shortOne;
            MetaHelpers::AddMember(description, flag, "flag", MetaHelpers::MemberOffset<Mixed>(&Mixed::flag));
            // Here the flag sits on the member, not on its class: other members of type int, such
            // as last, are still written.
            MetaHelpers::AddMember(description, skipped, "skipped",
                                   MetaHelpers::MemberOffset<Mixed>(&Mixed::skipped),
                                   MetaMemberDescription::kNotSerialized);
            MetaHelpers::AddMember(description, hidden, "hidden",
                                   MetaHelpers::MemberOffset<Mixed>(&Mixed::hidden));
            MetaHelpers::AddMember(description, shortOne, "shortOne",
                                   MetaHelpers::MemberOffset<Mixed>(&Mixed::shortOne));
            MetaHelpers::AddMember(description, last, "last", MetaHelpers::MemberOffset<Mixed>(&Mixed::last));
        });
    }
};

// The current layout of a class whose older layout was (a: int, dropped: String, c: int, b: String).
struct Evolved {
    int32_t a = 0;
    // The starting values are distinctive so that a test can tell a member that was left alone
    // from one that was read.
    String b = "b as constructed";
    float c = 7.5f;
    int32_t added = 99;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Evolved>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<int> a, added;
            static MetaHelpers::MemberStorage<String> b;
            static MetaHelpers::MemberStorage<float> c;
            // The order here is a, b, c, added, while the older stream has b after c. Reading by
            // position would therefore mix them up, and a match by name is needed.
            MetaHelpers::AddMember(description, a, "a", MetaHelpers::MemberOffset<Evolved>(&Evolved::a));
            MetaHelpers::AddMember(description, b, "b", MetaHelpers::MemberOffset<Evolved>(&Evolved::b));
            MetaHelpers::AddMember(description, c, "c", MetaHelpers::MemberOffset<Evolved>(&Evolved::c));
            MetaHelpers::AddMember(description, added, "added",
                                   MetaHelpers::MemberOffset<Evolved>(&Evolved::added));
        });
    }
};

// Holds value types whose classes are described outside this struct. The starting values are
// nonzero where possible, so their bytes are easy to recognise in the output.
struct Placed {
    Vector3 position{1.0f, 2.0f, 3.0f};
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Flags flags{5};
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Placed>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<Vector3> position;
            static MetaHelpers::MemberStorage<Quaternion> rotation;
            static MetaHelpers::MemberStorage<Flags> flags;
            MetaHelpers::AddMember(description, position, "position",
                                   MetaHelpers::MemberOffset<Placed>(&Placed::position));
            MetaHelpers::AddMember(description, rotation, "rotation",
                                   MetaHelpers::MemberOffset<Placed>(&Placed::rotation));
            MetaHelpers::AddMember(description, flags, "flags",
                                   MetaHelpers::MemberOffset<Placed>(&Placed::flags));
        });
    }
};

// Has no members and keeps the default framing. It differs from EmptyUnblocked in one flag alone,
// so a difference between their checksums can come from nothing else.
struct Empty {
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Empty>([](MetaClassDescription &) {});
    }
};
struct EmptyUnblocked {
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<EmptyUnblocked>([](MetaClassDescription &description) {
            description.mFlags |= MetaClassDescription::kNoSizeBlock;
        });
    }
};

} // namespace serialize_test

using namespace serialize_test;

namespace {

using Bytes = std::vector<uint8_t>;
using MetaSerializeTest = StreamFixture;

// Takes the checksum so far as its start value, which lets calls be nested to cover several pieces
// in sequence. The innermost call is the first piece.
uint32_t Crc(const Bytes &bytes, uint32_t crc = 0) {
    return ComputeCrc32(crc, bytes.data(), static_cast<uint32_t>(bytes.size()));
}
// Covers the characters without the terminating zero, since size() leaves it out. Including that
// zero would give checksums that no longer match the compiled ones.
uint32_t Crc(const std::string &text, uint32_t crc) {
    return ComputeCrc32(crc, text.data(), static_cast<uint32_t>(text.size()));
}

} // namespace

TEST_F(MetaSerializeTest, FloatAndStringMembersAreWrittenBareAndBlocked) {
    Sample first{1.0f, "abc"}, second{2.0f, ""};
    {
        // The scope ends the stream's life before the file is read. Destruction closes it, and the
        // finished file appears under its target name at that point.
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf("sample.bin"), MetaStream::eMode_Write));
        for (Sample *object : {&first, &second})
            PerformMetaOperation(object, Describe<Sample>(), nullptr, MetaOp_Serialize,
                                 &Meta::MetaOperation_Serialize, &stream);
        ASSERT_EQ(stream.mVersionInfo.mSize, 1); // once, however many objects
    }
    const Bytes body = Body("sample.bin");
    // The float 1.0 is 00 00 80 3F with nothing before it. The string's block then starts with
    // 0x0B, which is 11: 4 bytes for the size field itself, 4 for the text length and 3 for "abc".
    // The empty string of the second object still has a block, of 4 + 4 = 8 bytes.
    const Bytes expected = {0x00, 0x00, 0x80, 0x3F, 0x0B, 0,    0, 0, 0x03, 0,    0, 0, 'a', 'b',
                            'c',  0x00, 0x00, 0x00, 0x40, 0x08, 0, 0, 0,    0x00, 0, 0, 0};
    EXPECT_EQ(body, expected);

    MetaStream stream;
    ASSERT_TRUE(stream.Open(PathOf("sample.bin"), MetaStream::eMode_Read));
    // An assertion that stops the test, because the next check dereferences the same result.
    ASSERT_NE(stream.FindVersionInfo(Describe<Sample>()->mpTypeName), nullptr);
    EXPECT_EQ(stream.FindVersionInfo(Describe<Sample>()->mpTypeName)->mVersionCrc,
              SerializedVersionInfo::GetCompiledVersionInfo(Describe<Sample>())->mVersionCrc);
    // Reads just the first of the two objects; the stream's position would then be at the second.
    Sample back;
    PerformMetaOperation(&back, Describe<Sample>(), nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                         &stream);
    EXPECT_EQ(back.x, 1.0f);
    EXPECT_EQ(back.s, "abc");
}

// d_bool is one bare byte; flagged members and members of flagged classes are left out; an
// unblocked member that writes less than its size is padded to it, and read the same way.
TEST_F(MetaSerializeTest, FlagsDecideWhatIsWrittenAndHow) {
    Mixed object;
    object.flag = d_bool(true);
    // The values of skipped, hidden and unused are nonzero on purpose: if one of them leaked into
    // the file, the byte comparison would show it.
    object.skipped = 5;
    object.hidden.value = 6;
    object.shortOne.value = 7;
    object.shortOne.unused = 8;
    object.last = 9;
    ASSERT_TRUE(Write("mixed.bin", object));
    // Thirteen bytes: the character '1' for the flag, 7 as four bytes, four zero bytes that pad
    // shortOne to its 8, then 9. The padding is zeros and not the 8 held in unused, because the
    // serializer wrote only value.
    const Bytes expected = {'1', 7, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0};
    EXPECT_EQ(Body("mixed.bin"), expected);

    Mixed back;
    ASSERT_TRUE(Read("mixed.bin", back));
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.skipped, 0);
    EXPECT_EQ(back.hidden.value, 0);
    // If the reader did not step over the padding, last would come out as 0 and not 9.
    EXPECT_EQ(back.shortOne.value, 7);
    EXPECT_EQ(back.last, 9);

    // A class the header does not list cannot be read: the stream fails with a line naming it
    // (rather than reading nothing and passing), and the object keeps its values.
    Sample sample{3.0f, "kept"};
    EXPECT_FALSE(Read("mixed.bin", sample));
    EXPECT_EQ(sample.x, 3.0f);
    EXPECT_EQ(sample.s, "kept");
    EXPECT_TRUE(HasLineStartingWith("Read: \"")) << "the damaged stream is reported";
}

// Having nothing to write counts as success, with a console line as notice. The header entry is
// still made, so a later reader finds the class listed.
TEST_F(MetaSerializeTest, ClassWithoutMembersIsReportedAndListed) {
    Empty empty;
    ASSERT_TRUE(Write("empty.bin", empty));
    EXPECT_TRUE(HasLine("MetaOperation_Serialize: \"" + std::string(Describe<Empty>()->mpTypeName) +
                        "\" has no meta described members to serialize!"));
    MetaStream stream;
    ASSERT_TRUE(stream.Open(PathOf("empty.bin"), MetaStream::eMode_Read));
    EXPECT_NE(stream.FindVersionInfo(Describe<Empty>()->mpTypeName), nullptr);
}

TEST_F(MetaSerializeTest, VersionChecksumsCoverFramingNamesAndTypes) {
    // A class flagged as not serialized gets checksum 0 and an empty member list, although it
    // describes a member.
    EXPECT_EQ(SerializedVersionInfo::GetCompiledVersionInfo(Describe<Hidden>())->mVersionCrc, 0u);
    EXPECT_EQ(SerializedVersionInfo::GetCompiledVersionInfo(Describe<Hidden>())->mMembers.mSize, 0);
    // The checksum starts from four bytes that stand for the framing: FF FF 00 00 for a class with
    // a size block, four zeros for one without. Changing that flag alone thus gives a new version.
    EXPECT_EQ(SerializedVersionInfo::GetCompiledVersionInfo(Describe<Empty>())->mVersionCrc,
              Crc(Bytes{0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(SerializedVersionInfo::GetCompiledVersionInfo(Describe<EmptyUnblocked>())->mVersionCrc,
              Crc(Bytes{0, 0, 0, 0}));

    SerializedVersionInfo *sample = SerializedVersionInfo::GetCompiledVersionInfo(Describe<Sample>());
    EXPECT_EQ(sample, SerializedVersionInfo::GetCompiledVersionInfo(Describe<Sample>())); // built once
    uint32_t crc = Crc(Bytes{0xFF, 0xFF, 0, 0});
    crc = Crc("string", Crc("s", Crc("float", Crc("x", crc))));
    EXPECT_STREQ(Describe<String>()->mpTypeName, "class String");
    // After the framing bytes, each member adds its name and then its type name, in the order the
    // members were added: x, float, s, class String. Renaming, retyping or reordering a member
    // changes the result.
    EXPECT_EQ(sample->mVersionCrc,
              Crc("class String", Crc("s", Crc("float", Crc("x", Crc(Bytes{0xFF, 0xFF, 0, 0}))))));
    ASSERT_EQ(sample->mMembers.mSize, 2);
    EXPECT_EQ(sample->mMembers.mpStorage[1].mName, "s");
    EXPECT_EQ(sample->mMembers.mpStorage[1].mType, "class String");
    EXPECT_TRUE(sample->mMembers.mpStorage[1].mbBlocked);
    EXPECT_FALSE(sample->mMembers.mpStorage[0].mbBlocked);
    EXPECT_EQ(sample->mMembers.mpStorage[0].mSize, 4);

    // Members flagged not serialized and members of such classes stay out of the layout.
    SerializedVersionInfo *mixed = SerializedVersionInfo::GetCompiledVersionInfo(Describe<Mixed>());
    // Three of the five members remain: flag, shortOne and last, which puts shortOne at index 1.
    ASSERT_EQ(mixed->mMembers.mSize, 3);
    EXPECT_EQ(mixed->mMembers.mpStorage[1].mName, "shortOne");
    // This is the full size of the struct and not the four bytes its serializer writes, in
    // agreement with the padding seen in the stream.
    EXPECT_EQ(mixed->mMembers.mpStorage[1].mSize, 8);
}

// The name drops "class " wherever it occurs and turns spaces, colons, asterisks and angle
// brackets into underscores, while commas and "struct" stay. The checksum is printed as a signed
// number padded with zeros, so 0x80000000 becomes -2147483648.
TEST_F(MetaSerializeTest, VersionFileNames) {
    const struct {
        const char *type;
        uint32_t crc;
        const char *file;
    } cases[] = {
        {"class Vector3", 12345, "Vector3(00000000000000000000000000000012345).vers"},
        {"class DCArray<class String>", 0x80000000u,
         "DCArray_String_(-0000000000000000000000002147483648).vers"},
        {"class Map<class String,class Rule *,struct std::less<class String> >", 1,
         "Map_String,Rule__,struct_std__less_String___(00000000000000000000000000000000001).vers"},
        {"int", 0, "int(00000000000000000000000000000000000).vers"},
    };
    for (const auto &c : cases) {
        SerializedVersionInfo info;
        info.mTypeName = c.type;
        info.mVersionCrc = c.crc;
        info.BuildFileName();
        EXPECT_EQ(info.mFileName, c.file);
        // The new type must have no effect: a name once built stays, so type and checksum have to
        // be set before the first call.
        info.mTypeName = "class Other";
        info.BuildFileName(); // only while empty
        EXPECT_EQ(info.mFileName, c.file);
    }
}

TEST_F(MetaSerializeTest, VersionFilesRoundTripAndDamagedOnesAreRefused) {
    // Save puts its file into this folder, which has to exist beforehand for the copy further down
    // to find it.
    std::filesystem::create_directory(folder.Path() / "Meta");
    SerializedVersionInfo layout;
    layout.mTypeName = "class Layout";
    layout.mVersionCrc = 4242;
    layout.mSize = 24;
    layout.mbBlocked = d_bool(true);
    for (const char *name : {"one", "two", "three"}) {
        SerializedVersionInfo::MemberDesc &member = layout.mMembers.Push_Back();
        member.mName = name;
        member.mType = "int";
        member.mSize = 4;
        // The length of the name serves as a checksum that differs between members of different
        // length, so "three" must come back with 5.
        member.mVersionCrc = d_ulong(static_cast<uint32_t>(std::strlen(name)));
    }
    layout.Save();
    const std::string fileName = layout.mFileName.c_str();
    // Saving and looking up use different places: the file is written under Meta but looked up in
    // the folder above, hence the copy.
    std::filesystem::copy_file(folder.Path() / "Meta" / fileName, folder.Path() / fileName);

    // The caller owns the loaded layout, so it goes straight into a unique_ptr.
    std::unique_ptr<SerializedVersionInfo> stored(GetVersionInfo("class Layout", 4242));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->mSize, 24);
    EXPECT_TRUE(stored->mbBlocked);
    ASSERT_EQ(stored->mMembers.mSize, 3);
    EXPECT_EQ(stored->mMembers.mpStorage[2].mName, "three");
    EXPECT_EQ(stored->mMembers.mpStorage[2].mType, "int");
    EXPECT_EQ(stored->mMembers.mpStorage[2].mVersionCrc, 5u);

    // The checksum is part of the file name, so asking for a neighbouring version looks for a
    // different file and finds none.
    EXPECT_EQ(GetVersionInfo("class Layout", 4243), nullptr);
    EXPECT_TRUE(
        HasLine("GetVersionInfo: Unable to open \"Layout(00000000000000000000000000000004243).vers\"."));

    // A member count beyond the file.
    {
        MetaStream stream;
        ASSERT_TRUE(
            stream.Open(PathOf("Layout(00000000000000000000000000000000007).vers"), MetaStream::eMode_Write));
        // The fields are written in the order a version file has them: file name, type, checksum,
        // size, blocked flag, member count. Those before the count are plausible, so the refusal
        // is down to the count of 1000000 with no members behind it.
        String name("Layout(00000000000000000000000000000000007).vers"), type("class Layout");
        uint32_t crc = 7;
        int32_t size = 4, count = 1000000;
        d_bool blocked(true);
        stream.serialize_String(name).serialize_String(type).serialize_number(crc).serialize_number(size);
        stream.serialize_bool(blocked).serialize_number(count);
    }
    EXPECT_EQ(GetVersionInfo("class Layout", 7), nullptr);
}

// The stream holds an older layout (a: int, dropped: String, c: int, b: String); the current class
// has a, b, c (now float) and added. Enciphered, so the skips land inside cipher blocks.
TEST_F(MetaSerializeTest, OlderLayoutIsRemappedByName) {
    const char *typeName = Describe<Evolved>()->mpTypeName;
    // Has to differ from the compiled checksum of Evolved, or the stream would be read with the
    // current layout and no remapping would take place.
    const uint32_t oldCrc = 0x0BADC0DE;
    {
        SerializedVersionInfo old;
        old.mTypeName = typeName;
        old.mVersionCrc = oldCrc;
        old.mbBlocked = d_bool(true);
        const struct {
            const char *name, *type;
            bool blocked;
            int32_t size;
        } members[] = {{"a", "int", false, 4},
                       {"dropped", "class String", true, 4},
                       {"c", "int", false, 4},
                       {"b", "class String", true, 4}};
        for (const auto &m : members) {
            SerializedVersionInfo::MemberDesc &member = old.mMembers.Push_Back();
            member.mName = m.name;
            member.mType = m.type;
            member.mbBlocked = d_bool(m.blocked);
            member.mSize = m.size;
        }
        std::filesystem::create_directory(folder.Path() / "Meta");
        old.Save();
        std::filesystem::copy_file(folder.Path() / "Meta" / old.mFileName.c_str(),
                                   folder.Path() / old.mFileName.c_str());
    }
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf("old.bin"), MetaStream::eMode_Write));
        // The records below are written by hand because serializing an Evolved would produce the
        // current layout. This entry is what tells the reader which layout they follow.
        stream.AddVersionInfo(typeName, oldCrc);
        String padding(std::string(150, 'p').c_str());
        stream.serialize_String(padding); // the object starts inside a cipher block
        for (int32_t i = 0; i < 3; ++i) {
            int32_t a = 10 + i, c = 30 + i;
            // The first dropped block takes 4 + 4 + 100 = 108 bytes, more than one 64-byte cipher
            // block, so skipping it crosses a boundary. A whole record is 126 bytes at first and
            // grows by one each time, so the records start at different places within the cipher
            // blocks.
            String dropped(std::string(100 + i, 'd').c_str()), b(("b" + std::to_string(i)).c_str());
            stream.serialize_number(a);
            stream.BeginBlock();
            stream.serialize_String(dropped);
            stream.EndBlock();
            stream.serialize_number(c);
            stream.BeginBlock();
            stream.serialize_String(b);
            stream.EndBlock();
        }
    }
    MetaStream stream;
    ASSERT_TRUE(stream.Open(PathOf("old.bin"), MetaStream::eMode_Read));
    ASSERT_TRUE(stream.mbEncrypted);
    String padding;
    stream.serialize_String(padding);
    for (int32_t i = 0; i < 3; ++i) {
        // A fresh object for each record, so that values from the previous one cannot pass for
        // values just read.
        Evolved object;
        PerformMetaOperation(&object, Describe<Evolved>(), nullptr, MetaOp_Serialize,
                             &Meta::MetaOperation_Serialize, &stream);
        EXPECT_EQ(object.a, 10 + i);
        EXPECT_EQ(object.b, ("b" + std::to_string(i)).c_str());
        EXPECT_EQ(object.c, 7.5f);   // retyped: skipped
        EXPECT_EQ(object.added, 99); // new: as constructed
    }
    EXPECT_FALSE(stream.HasFailed());
    EXPECT_TRUE(HasLine("The type of c has changed."));
    // Nothing is left over, so the skips of dropped and c covered exactly the bytes those members
    // had.
    EXPECT_EQ(stream.GetBytesLeft(), 0);

    // Without its version file the class reads nothing, and the stream fails: what follows the
    // class's bytes cannot be found.
    SerializedVersionInfo probe;
    probe.mTypeName = typeName;
    probe.mVersionCrc = oldCrc;
    probe.BuildFileName();
    // The copy under Meta stays where it is and the read below still fails, so that copy is not
    // consulted. The layout loaded for the first stream does not help either.
    std::filesystem::remove(folder.Path() / probe.mFileName.c_str());
    MetaStream again;
    ASSERT_TRUE(again.Open(PathOf("old.bin"), MetaStream::eMode_Read));
    again.serialize_String(padding);
    Evolved untouched;
    PerformMetaOperation(&untouched, Describe<Evolved>(), nullptr, MetaOp_Serialize,
                         &Meta::MetaOperation_Serialize, &again);
    EXPECT_EQ(untouched.a, 0);
    EXPECT_TRUE(again.HasFailed());
    EXPECT_TRUE(HasLine("GetVersionInfo: Unable to open \"" + std::string(probe.mFileName.c_str()) + "\"."));
}

TEST_F(MetaSerializeTest, ValueTypesAreWrittenBare) {
    Placed placed;
    ASSERT_TRUE(Write("placed.bin", placed));
    // Eight numbers of four bytes: 1, 2 and 3 as floats, the rotation 0, 0, 0, 1 as floats, then
    // the flags as the integer 5. No size fields come between them, so these types are not
    // blocked.
    EXPECT_EQ(Body("placed.bin"), BytesOf(0x3F800000, 0x40000000, 0x40400000, 0, 0, 0, 0x3F800000, 5));
    Placed back;
    // A new Placed already holds the values that were written, so a read that did nothing would
    // pass. Position and flags are overwritten first to rule that out.
    back.position = Vector3();
    back.flags.mFlags = 0;
    ASSERT_TRUE(Read("placed.bin", back));
    EXPECT_EQ(back.position.z, 3.0f);
    EXPECT_EQ(back.flags.mFlags, 5);

    MetaClassDescription *vector = Describe<Vector3>();
    EXPECT_EQ(vector->mFlags, 6u);
    EXPECT_EQ(Describe<Quaternion>()->mFlags, 2u);
    EXPECT_EQ(Describe<Flags>()->mFlags, 2u);
    MetaClassRegistration<Vector3>::InternalGetMetaClassDescription(); // a second registration adds nothing
    // Counts by walking the chain, since a repeated registration that added members again would
    // lengthen it beyond three.
    int members = 0;
    for (const MetaMemberDescription *m = vector->mpFirstMember; m; m = m->mpNextMember)
        ++members;
    EXPECT_EQ(members, 3);
    EXPECT_NE(vector->mMetaOperations[MetaOp_ToStringID], nullptr);
    EXPECT_NE(Describe<Quaternion>()->mMetaOperations[MetaOp_EquivalenceID], nullptr);
}
