#pragma once
// The serialized layout of one version of a class: its engine type name, version CRC, size and
// framing, and per serialized member its name, type name, size, framing and the CRC of its type.
// A class's compiled layout is cached in its description, which frees it.
#include <cstdint>

#include "core/DCArray.h"
#include "core/String.h"
#include "meta/d_bool.h"
#include "meta/d_ulong.h"

class MetaClassDescription;
class MetaMemberDescription;

class SerializedVersionInfo {
public:
    // One serialized member; itself reflected with these five members in this order.
    struct MemberDesc {
        String mName;
        String mType;
        d_bool mbBlocked;
        int32_t mSize = 0;
        d_ulong mVersionCrc;

        static MetaClassDescription *InternalGetMetaClassDescription();
    };

    // Empty names, CRC 0, size 0, not blocked, no members (room for 10).
    SerializedVersionInfo() = default;

    // The class's layout in this program, built once (member classes first) and kept in its
    // description.
    static SerializedVersionInfo *GetCompiledVersionInfo(MetaClassDescription *pClass);
    // "%s(%s).vers" of the type name and the checksum as "%035d", without "class " and with
    // ':' '"' '<' '>' ' ' '*' '?' as '_'; only while mFileName is empty.
    void BuildFileName();
    // Writes the version file into the home directory's "Meta\" folder.
    void Save();

    // Compiled layouts are saved as version files while this is on; nothing turns it on.
    static bool sbSaveVersionFiles;

    String mFileName;
    String mTypeName;
    uint32_t mVersionCrc = 0;
    int32_t mSize = 0;
    d_bool mbBlocked;
    DCArray<MemberDesc> mMembers;
};

// The stored layout of a class version, read from its version file; the caller owns it. None,
// with a console line, when the file is missing or damaged.
SerializedVersionInfo *GetVersionInfo(const String &typeName, uint32_t versionCrc);

namespace Meta {
// The default of meta operation 21: fills the layout (the argument) from the class description.
void MetaOperation_BuildVersionInfo(void *pObj, const MetaClassDescription *pClass,
                                    const MetaMemberDescription *pMember, void *pArgs);
} // namespace Meta
