// Fuzz target: a version file (the stored layout of a class version), read on its own and then
// used to read a stream whose header names that version, member by member.
#include <memory>

#include "meta/MetaDiskFile.h"
#include "meta/SerializedVersionInfo.h"
#include "tests/fuzz/FuzzContent.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Member = SerializedVersionInfo::MemberDesc;
constexpr uint32_t kStoredVersion = 1;

// A stream of one member record whose header names a version other than the compiled one.
const String &RemappedStream() {
    static const String path = [] {
        const String name((fuzz::Start() + "/remapped.stream").c_str());
        Member member;
        member.mName = String("mName");
        member.mType = String("class String");
        member.mSize = 24;
        MetaStream stream;
        if (!stream.Open(name, MetaStream::eMode_Write))
            std::abort();
        stream.AddVersionInfo(fuzz::Describe<Member>()->mpTypeName, kStoredVersion);
        fuzz::Serialize(member, stream);
        if (!stream.Close())
            std::abort();
        return name;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    const String &streamPath = RemappedStream();
    const String typeName(fuzz::Describe<Member>()->mpTypeName);
    SerializedVersionInfo names;
    names.mTypeName = typeName;
    names.mVersionCrc = kStoredVersion;
    names.BuildFileName();
    fuzz::WriteInput(names.mFileName.c_str(), data, size);

    std::unique_ptr<SerializedVersionInfo>(GetVersionInfo(typeName, kStoredVersion));
    MetaStream stream;
    if (stream.Open(streamPath, MetaStream::eMode_Read)) {
        Member member;
        fuzz::Serialize(member, stream);
    }
    return 0;
}
