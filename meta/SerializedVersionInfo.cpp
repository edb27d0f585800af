/*
 * Builds, saves and loads descriptions of how a class is laid out when serialized. A compiled
 * layout is derived from the class description, member classes first, and cached there; its
 * checksum sums up framing, member names and member type names. Type name and checksum together
 * give the name of a version file, so a stored layout can be found again from those two values.
 * Saving and loading share one routine, which keeps the field order the same in both directions.
 */
#include "meta/SerializedVersionInfo.h"

#include <cstdio>
#include <cstring>

#include "Shared/Elements/ByteOrder.h"
#include "core/ConsoleBase.h"
#include "core/Crc32.h"
#include "meta/MetaFileSystem.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"

// Version files do not pass through this description; SerializeLayout handles the same five fields
// by hand.
MetaClassDescription *SerializedVersionInfo::MemberDesc::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<MemberDesc>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> name, type;
        static MetaHelpers::MemberStorage<d_bool> blocked;
        static MetaHelpers::MemberStorage<int> size;
        static MetaHelpers::MemberStorage<d_ulong> versionCrc;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<MemberDesc>(&MemberDesc::mName));
        MetaHelpers::AddMember(description, type, "mType", MetaHelpers::MemberOffset<MemberDesc>(&MemberDesc::mType));
        MetaHelpers::AddMember(description, blocked, "mbBlocked",
                               MetaHelpers::MemberOffset<MemberDesc>(&MemberDesc::mbBlocked));
        MetaHelpers::AddMember(description, size, "mSize", MetaHelpers::MemberOffset<MemberDesc>(&MemberDesc::mSize));
        MetaHelpers::AddMember(description, versionCrc, "mVersionCrc",
                               MetaHelpers::MemberOffset<MemberDesc>(&MemberDesc::mVersionCrc));
    });
}

bool SerializedVersionInfo::sbSaveVersionFiles = false;

namespace {

// May give null, so callers test it before printing.
ConsoleBase *FileSystemConsole() {
    return ConsoleFor("FileSystem");
}

// Continues a running checksum. Null text leaves it as it was, and the terminating zero is not
// hashed.
uint32_t Crc(uint32_t crc, const char *text) {
    return text ? ComputeCrc32(crc, text, static_cast<uint32_t>(std::strlen(text))) : crc;
}

// A stored member is at least its two lengths, size, framing byte and checksum.
constexpr int32_t kMinStoredMemberSize = 4 + 4 + 4 + 1 + 4;

// The fields of a version file, in file order (a member's fields differ from MemberDesc's order).
void SerializeLayout(SerializedVersionInfo &info, MetaStream &stream) {
    stream.serialize_String(info.mFileName);
    stream.serialize_String(info.mTypeName);
    stream.serialize_number(info.mVersionCrc);
    stream.serialize_number(info.mSize);
    stream.serialize_bool(info.mbBlocked);
    int32_t count = info.mMembers.mSize;
    stream.serialize_number(count);
    if (stream.mMode == MetaStream::eMode_Read) {
        // The count comes from the file, so it is checked against the least member size, 17 bytes,
        // before any memory is reserved for it.
        if (count == 0 || !stream.CheckCount(count, kMinStoredMemberSize, "member count"))
            return;
        // Resize is passed the growth, not the total: with room for 10 and a count of 14 it gets
        // 4.
        if (count > info.mMembers.mCapacity)
            info.mMembers.Resize(count - info.mMembers.mCapacity);
        // Adds blank members for the loop below to fill. The layout must have none before reading,
        // or the new ones would follow the old.
        for (int32_t i = 0; i < count && !stream.HasFailed(); ++i)
            info.mMembers.Push_Back();
    }
    for (int32_t i = 0; i < info.mMembers.mSize; ++i) {
        SerializedVersionInfo::MemberDesc &member = info.mMembers.mpStorage[i];
        stream.serialize_String(member.mName);
        stream.serialize_String(member.mType);
        stream.serialize_number(member.mSize);
        stream.serialize_bool(member.mbBlocked);
        stream.serialize_number(member.mVersionCrc.mValue);
    }
}

} // namespace

// The cache is filled only after the build, which calls back here for member classes. Serialized
// members must therefore never lead back to the class itself, or the recursion would not end.
SerializedVersionInfo *SerializedVersionInfo::GetCompiledVersionInfo(MetaClassDescription *pClass) {
    if (pClass->mpSerializedVersionInfo)
        return pClass->mpSerializedVersionInfo;
    auto *info = new SerializedVersionInfo;
    // No object is passed: a layout depends on the class alone.
    PerformMetaOperation(nullptr, pClass, nullptr, MetaOp_BuildVersionInfo,
                         &Meta::MetaOperation_BuildVersionInfo, info);
    if (sbSaveVersionFiles)
        info->Save();
    pClass->SetSerializedVersionInfo(info);
    return info;
}

// A member's size and checksum are stored but not hashed into the class's own checksum. A change
// inside a member class thus alters that class's version, not the version of the classes holding
// it.
void Meta::MetaOperation_BuildVersionInfo(void *, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs) {
    auto &info = *static_cast<SerializedVersionInfo *>(pArgs);
    info.mTypeName = pClass->mpTypeName ? pClass->mpTypeName : "";
    info.mSize = static_cast<int32_t>(pClass->mClassSize);
    info.mbBlocked = d_bool(!(pClass->mFlags & MetaClassDescription::kNoSizeBlock));
    // Such a class keeps checksum 0 and an empty member list.
    if ((pClass->mFlags & MetaClassDescription::kNotSerialized) ||
        (pMember && (pMember->mFlags & MetaMemberDescription::kNotSerialized)))
        return;
    // The checksum starts from the framing, so two classes with equal members but different
    // framing get different versions.
    int32_t framing = info.mbBlocked ? 0xFFFF : 0;
    ByteOrder::SwapElements(&framing, sizeof framing, 1);
    uint32_t crc = ComputeCrc32(0, &framing, sizeof framing);
    for (const MetaMemberDescription *member = pClass->mpFirstMember; member; member = member->mpNextMember) {
        if (member->mFlags & MetaMemberDescription::kNotSerialized)
            continue;
        // A member skipped here, such as a Ptr, leaves no trace in the list or the checksum.
        MetaClassDescription *memberClass = member->GetMemberClassDescription();
        if (!memberClass || (memberClass->mFlags & MetaClassDescription::kNotSerialized))
            continue;
        SerializedVersionInfo::MemberDesc &stored = info.mMembers.Push_Back();
        stored.mName = member->mpName ? member->mpName : "";
        stored.mType = memberClass->mpTypeName ? memberClass->mpTypeName : "";
        stored.mSize = static_cast<int32_t>(memberClass->mClassSize);
        // Either flag is enough to drop the block: a Quaternion member is unblocked whatever its
        // own flags say.
        stored.mbBlocked = d_bool(!(memberClass->mFlags & MetaClassDescription::kNoSizeBlock) &&
                                  !(member->mFlags & MetaMemberDescription::kNoSizeBlock));
        // The nested call fills another class's layout, so the reference into this array stays
        // valid.
        stored.mVersionCrc = d_ulong(SerializedVersionInfo::GetCompiledVersionInfo(memberClass)->mVersionCrc);
        crc = Crc(crc, member->mpName);
        // A type without an engine name adds nothing here. As the result is cached, the name table
        // has to be enabled before the first layout is built.
        crc = Crc(crc, GetEngineTypeName(*member->mpMemberTypeInfo));
    }
    info.mVersionCrc = crc;
}

void SerializedVersionInfo::BuildFileName() {
    if (!mFileName.empty())
        return;
    char digits[64];
    // The checksum is printed as a signed number: 0xFFFFFFFF becomes a minus sign, 33 zeros and a
    // 1.
    std::snprintf(digits, sizeof digits, "%035d", static_cast<int32_t>(mVersionCrc));
    char name[512];
    std::snprintf(name, sizeof name, "%s(%s).vers", mTypeName.c_str(), digits);
    String fileName(name);
    // "class DCArray<class String>" shrinks to "DCArray<String>", and the replacement below makes
    // it "DCArray_String_".
    for (size_t at; fileName.size() > 5 && (at = fileName.find("class ")) != String::npos;)
        fileName.erase(at, 6);
    mFileName = String::ReplaceInvalidFileNameChars(fileName);
}

void SerializedVersionInfo::Save() {
    BuildFileName();
    MetaFileSystem &files = MetaFileSystem::Get();
    files.SetFileAccess(mFileName, 1);
    MetaStream stream;
    if (!stream.Open(files.GetHomeDirectory() + "Meta\\" + mFileName, MetaStream::eMode_Write)) {
        if (ConsoleBase *console = FileSystemConsole())
            *console << "Save"
                     << ": Unable to open \"" << mFileName << "\" for writing.\n";
        return;
    }
    SerializeLayout(*this, stream);
    // Closed before the access to the file is changed again.
    stream.Close();
    files.SetFileAccess(mFileName, 2);
}

// Nothing is cached: each successful call returns a new layout.
SerializedVersionInfo *GetVersionInfo(const String &typeName, uint32_t versionCrc) {
    auto *info = new SerializedVersionInfo;
    // Both values must be set before the file name is built from them; reading then overwrites
    // them with the stored ones.
    info->mTypeName = typeName;
    info->mVersionCrc = versionCrc;
    info->BuildFileName();
    MetaStream stream;
    if (!stream.Open(info->mFileName, MetaStream::eMode_Read)) {
        if (ConsoleBase *console = FileSystemConsole())
            *console << "GetVersionInfo"
                     << ": Unable to open \"" << info->mFileName << "\".\n";
        delete info;
        return nullptr;
    }
    SerializeLayout(*info, stream);
    // A damaged layout would misplace every member read through it.
    if (stream.HasFailed()) {
        delete info;
        return nullptr;
    }
    return info;
}
