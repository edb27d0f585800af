// The description of Flags: its word written bare, 4 bytes with no size block.
#include "core/Flags.h"
#include "meta/MetaHelpers.h"

MetaClassDescription *MetaClassRegistration<Flags>::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Flags>([](MetaClassDescription &description) {
        description.mFlags |= MetaClassDescription::kNoSizeBlock;
        static MetaHelpers::MemberStorage<int> flags;
        MetaHelpers::AddMember(description, flags, "mFlags",
                               MetaHelpers::MemberOffset<Flags>(&Flags::mFlags));
    });
}
