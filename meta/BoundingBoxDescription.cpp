// The description of BoundingBox: its two corners, written without a size block.
#include "core/BoundingBox.h"
#include "meta/MetaHelpers.h"

MetaClassDescription *MetaClassRegistration<BoundingBox>::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<BoundingBox>([](MetaClassDescription &description) {
        description.mFlags |= 2;
        static MetaHelpers::MemberStorage<Vector3> min, max;
        MetaHelpers::AddMember(description, min, "mMin", MetaHelpers::MemberOffset<BoundingBox>(&BoundingBox::mMin));
        MetaHelpers::AddMember(description, max, "mMax", MetaHelpers::MemberOffset<BoundingBox>(&BoundingBox::mMax));
    });
}
