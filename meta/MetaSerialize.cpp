/*
 * Saves and loads a reflected object by walking its class description, with the same code for both
 * directions. MetaOperation_Serialize settles the class's version with the stream, then takes the
 * compiled layout when the checksums agree and the remapped one when they differ. Both routes pass
 * each member to PerformMetaOperation, which runs the member class's own operation or comes back
 * here, so nested objects recurse. Nothing is returned: a failure is recorded in the stream, where
 * the caller must look for it.
 */
#include "meta/MetaSerialize.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/ConsoleBase.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaMemberDescription.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "meta/SerializedVersionInfo.h"

namespace Meta {

bool gbSerializeTrace = false;

} // namespace Meta

namespace {

ConsoleBase *Trace() {
    return Meta::gbSerializeTrace ? ConsoleFor() : nullptr;
}

// An unnamed class goes by the empty string, as it does in the stream's own version lookup.
const char *SerializedTypeName(const MetaClassDescription *pClass) {
    return pClass->mpTypeName ? pClass->mpTypeName : "";
}

// The null test must come first, as the class's flags are read right after it. Both layouts use
// this test.
bool NotSerialized(const MetaClassDescription *memberClass, const MetaMemberDescription *member) {
    return !memberClass || (memberClass->mFlags & MetaClassDescription::kNotSerialized) ||
           (member->mFlags & MetaMemberDescription::kNotSerialized);
}

// The member's offset is counted from the start of pObj, so pObj must be an object of the class
// that lists the member.
void SerializeMemberData(void *pObj, const MetaMemberDescription *member,
                         const MetaClassDescription *memberClass, MetaStream *stream) {
    PerformMetaOperation(static_cast<char *>(pObj) + member->mOffset, memberClass, member, MetaOp_Serialize,
                         &Meta::MetaOperation_Serialize, stream);
}

// The layout the class has in this program.
void SerializeCompiled(void *pObj, const MetaClassDescription *pClass, MetaStream *stream) {
    // List order is the byte order in the stream, which stores no member names; reordering the
    // members changes the format.
    for (const MetaMemberDescription *member = pClass->mpFirstMember; member; member = member->mpNextMember) {
        const MetaClassDescription *memberClass = member->GetMemberClassDescription();
        if (NotSerialized(memberClass, member))
            continue;
        if (ConsoleBase *trace = Trace())
            *trace << "Serializing member: \"" << (member->mpName ? member->mpName : "") << "\"\n";
        // Either flag, on the class or on the member, is enough to drop the size block.
        const bool blocked = !(memberClass->mFlags & MetaClassDescription::kNoSizeBlock) &&
                             !(member->mFlags & MetaMemberDescription::kNoSizeBlock);
        const int32_t start = stream->GetPos();
        if (blocked)
            stream->BeginBlock();
        SerializeMemberData(pObj, member, memberClass, stream);
        if (blocked) {
            // When reading, this moves to the block's recorded end, so a member that read too
            // little does not shift the next one.
            stream->EndBlock();
        } else {
            // An unblocked member takes exactly its class's size.
            const int32_t end = start + static_cast<int32_t>(memberClass->mClassSize);
            // With start 100 and a class size of 8, end is 108: a member that stopped at 105 gets
            // an advance of 3, one that ran to 110 an advance of -2.
            if (stream->GetPos() != end)
                stream->Advance(end - stream->GetPos());
        }
    }
}

// An older (or other) layout of the class: the stored members are read by name, in stored order.
void SerializeRemapped(void *pObj, const MetaClassDescription *pClass,
                       const MetaStream::MetaVersionInfo &entry, MetaStream *stream) {
    OnObjectModified(stream);
    // Looked up by the name and checksum from the stream's header, not the program's; the result
    // is owned here and freed on each way out.
    std::unique_ptr<SerializedVersionInfo> stored(GetVersionInfo(entry.mTypeName, entry.mVersionCrc));
    // Without the stored layout the class's bytes cannot be read, nor anything after them: the file
    // fails rather than reading on from the wrong place.
    if (!stored) {
        const std::string reason = std::string("no stored layout of \"") + entry.mTypeName.c_str() + "\"";
        stream->Fail(reason.c_str());
        return;
    }
    // Stops at the first failure, since positions after it mean nothing. Members the stored layout
    // lacks are not visited and keep the values the object came with.
    for (int32_t i = 0; i < stored->mMembers.mSize && !stream->HasFailed(); ++i) {
        const SerializedVersionInfo::MemberDesc &storedMember = stored->mMembers.mpStorage[i];
        // Null when the program's class no longer has a member of that name; its bytes are then
        // skipped below.
        const MetaMemberDescription *current = pClass->GetMemberDescription(storedMember.mName);
        const MetaClassDescription *memberClass = current ? current->GetMemberClassDescription() : nullptr;
        bool read = false;
        if (current && !NotSerialized(memberClass, current)) {
            if (ConsoleBase *trace = Trace())
                *trace << "Remapping member: \"" << storedMember.mName << "\"\n";
            // Types are compared by name and never converted: a member stored under another type
            // name is skipped and keeps its present value.
            if (storedMember.mType != SerializedTypeName(memberClass)) {
                if (ConsoleBase *console = ConsoleFor())
                    *console << "The type of " << storedMember.mName << " has changed.\n";
            } else {
                read = true;
            }
        }
        if (read) {
            // The framing follows the stored layout, not the member's present flags, because it
            // describes the bytes as they were written.
            if (storedMember.mbBlocked)
                stream->BeginBlock();
            SerializeMemberData(pObj, current, memberClass, stream);
            if (storedMember.mbBlocked)
                stream->EndBlock();
            continue;
        }
        if (ConsoleBase *trace = Trace())
            *trace << "Skipping member: \"" << storedMember.mName << "\"\n";
        // A block carries its own length: a size of 12 read at 100 puts the end at 112. Without a
        // block only the stored layout knows how far to move.
        if (storedMember.mbBlocked) {
            stream->BeginBlock();
            stream->SkipToEndOfCurrentBlock();
            stream->EndBlock();
        } else {
            stream->Advance(storedMember.mSize);
        }
    }
}

} // namespace

namespace Meta {

void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                             const MetaMemberDescription *pMember, void *pArgs) {
    // The argument record of this operation is the stream itself; pMember is null for an object
    // not reached through a member.
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (ConsoleBase *trace = Trace()) {
        *trace << "Serializing: " << SerializedTypeName(pClass);
        if (pMember && pMember->mpName)
            *trace << ":\"" << pMember->mpName << '"';
        *trace << "\n";
    }
    // Leaves before the version is entered, so a class that is not serialized adds neither bytes
    // nor a header entry.
    if ((pClass->mFlags & MetaClassDescription::kNotSerialized) ||
        (pMember && (pMember->mFlags & MetaMemberDescription::kNotSerialized)))
        return;
    // Only a notice: the class's version is still entered or looked up, and the member walk then
    // finds nothing to do.
    if (!pClass->mpFirstMember)
        if (ConsoleBase *console = ConsoleFor())
            *console << "MetaOperation_Serialize: \"" << SerializedTypeName(pClass)
                     << "\" has no meta described members to serialize!\n";

    SerializedVersionInfo *compiled = pClass->mpSerializedVersionInfo;
    if (!compiled)
        compiled = SerializedVersionInfo::GetCompiledVersionInfo(const_cast<MetaClassDescription *>(pClass));
    bool streamVersionIsCompiled = true;
    const MetaStream::MetaVersionInfo *entry = nullptr;
    if (stream->mMode == MetaStream::eMode_Write) {
        // Entered before the members run, so an outer class is entered ahead of the classes inside
        // it. The flag stays true, so writing always uses the compiled layout.
        stream->AddVersionInfo(pClass, *compiled);
    } else {
        entry = stream->FindVersionInfo(pClass);
        // Without the class's layout its bytes cannot be read, nor anything after them: the file
        // fails rather than loading as an empty object.
        if (!entry) {
            const std::string reason = std::string("no layout of \"") + SerializedTypeName(pClass) + "\"";
            stream->Fail(reason.c_str());
            return;
        }
        streamVersionIsCompiled = entry->mVersionCrc == compiled->mVersionCrc;
    }
    if (ConsoleBase *trace = Trace())
        *trace << "bStreamVersionIsCompiledVersion"
               << "=" << (streamVersionIsCompiled ? 1 : 0) << ","
               << "\n";
    // The flag can be false only after a read that found an entry, so the entry is not null where
    // it is dereferenced.
    if (streamVersionIsCompiled)
        SerializeCompiled(pObj, pClass, stream);
    else
        SerializeRemapped(pObj, pClass, *entry, stream);
}

} // namespace Meta
