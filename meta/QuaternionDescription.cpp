// The description of Quaternion: x, y, z and w written bare, 16 bytes with no size block.
#include "core/Quaternion.h"
#include "meta/MetaHelpers.h"

// The three operations installed here replace the callers' defaults for Quaternion.
MetaClassDescription *MetaClassRegistration<Quaternion>::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Quaternion>([](MetaClassDescription &description) {
        // The flag also enters the version checksum: it starts from 0 instead of 0xFFFF, so
        // dropping the flag would give Quaternion another version.
        description.mFlags |= MetaClassDescription::kNoSizeBlock;
        static MetaOperationDescription equivalence, fromString, toString;
        MetaHelpers::InstallOperation(description, equivalence, MetaOp_EquivalenceID,
                                      &Quaternion::MetaOperation_Equivalence);
        MetaHelpers::InstallOperation(description, fromString, MetaOp_FromStringID,
                                      &Quaternion::MetaOperation_FromString);
        MetaHelpers::InstallOperation(description, toString, MetaOp_ToStringID,
                                      &Quaternion::MetaOperation_ToString);
        // One static storage per member, since each is linked into the member list through its own
        // next pointer. The names are hashed in list order, so renaming or reordering them changes
        // the checksum.
        static MetaHelpers::MemberStorage<float> x, y, z, w;
        MetaHelpers::AddMember(description, x, "x", MetaHelpers::MemberOffset<Quaternion>(&Quaternion::x));
        MetaHelpers::AddMember(description, y, "y", MetaHelpers::MemberOffset<Quaternion>(&Quaternion::y));
        MetaHelpers::AddMember(description, z, "z", MetaHelpers::MemberOffset<Quaternion>(&Quaternion::z));
        MetaHelpers::AddMember(description, w, "w", MetaHelpers::MemberOffset<Quaternion>(&Quaternion::w));
    });
}
