// The description of TRange<float>: "min" and "max", each a bare float.
#include "core/TRange.h"
#include "meta/MetaHelpers.h"

MetaClassDescription *MetaClassRegistration<TRange<float>>::InternalGetMetaClassDescription() {
    using R = TRange<float>;
    return MetaHelpers::Register<R>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<float> minimum, maximum;
        MetaHelpers::AddMember(description, minimum, "min", MetaHelpers::MemberOffset<R>(&R::min));
        MetaHelpers::AddMember(description, maximum, "max", MetaHelpers::MemberOffset<R>(&R::max));
    });
}
