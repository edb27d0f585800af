#include "meta/SerializedVersionInfo.h"

#include "meta/MetaHelpers.h"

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
