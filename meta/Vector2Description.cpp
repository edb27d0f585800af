// The description of Vector2: x and y written bare, 8 bytes with no size block.
#include "core/Vector2.h"
#include "meta/MetaHelpers.h"

MetaClassDescription *MetaClassRegistration<Vector2>::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Vector2>([](MetaClassDescription &description) {
        description.mFlags |= 6;
        static MetaHelpers::MemberStorage<float> x, y;
        MetaHelpers::AddMember(description, x, "x", MetaHelpers::MemberOffset<Vector2>(&Vector2::x));
        MetaHelpers::AddMember(description, y, "y", MetaHelpers::MemberOffset<Vector2>(&Vector2::y));
    });
}
