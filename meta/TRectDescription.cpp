// The description of TRect<float>: left, right, top, bottom, each a bare float, written without a
// size block.
#include "core/TRect.h"
#include "meta/MetaHelpers.h"

MetaClassDescription *MetaClassRegistration<TRect<float>>::InternalGetMetaClassDescription() {
    using R = TRect<float>;
    return MetaHelpers::Register<R>([](MetaClassDescription &description) {
        description.mFlags |= 2;
        static MetaHelpers::MemberStorage<float> left, right, top, bottom;
        MetaHelpers::AddMember(description, left, "left", MetaHelpers::MemberOffset<R>(&R::left));
        MetaHelpers::AddMember(description, right, "right", MetaHelpers::MemberOffset<R>(&R::right));
        MetaHelpers::AddMember(description, top, "top", MetaHelpers::MemberOffset<R>(&R::top));
        MetaHelpers::AddMember(description, bottom, "bottom", MetaHelpers::MemberOffset<R>(&R::bottom));
    });
}
