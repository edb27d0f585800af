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

    String mFileName;
    String mTypeName;
    uint32_t mVersionCrc = 0;
    int32_t mSize = 0;
    d_bool mbBlocked;
    DCArray<MemberDesc> mMembers;
};
