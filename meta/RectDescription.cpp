// The description of Rect: left, right, top, bottom, written without a size block.
#include "core/Rect.h"
#include "meta/MetaHelpers.h"

// The list runs left, right, top, bottom, not by corners; the checksum follows that order.
MetaClassDescription *Rect::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Rect>([](MetaClassDescription &description) {
        // Or-ed in, so flags already set stay.
        description.mFlags |= 2;
        // Four separate statics, because the member list keeps pointing at them after the lambda
        // ends.
        static MetaHelpers::MemberStorage<int> left, right, top, bottom;
        MetaHelpers::AddMember(description, left, "left", MetaHelpers::MemberOffset<Rect>(&Rect::left));
        MetaHelpers::AddMember(description, right, "right", MetaHelpers::MemberOffset<Rect>(&Rect::right));
        MetaHelpers::AddMember(description, top, "top", MetaHelpers::MemberOffset<Rect>(&Rect::top));
        MetaHelpers::AddMember(description, bottom, "bottom", MetaHelpers::MemberOffset<Rect>(&Rect::bottom));
    });
}
