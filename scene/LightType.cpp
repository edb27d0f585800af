/*
 * Describes the light kind to the reflection system as one integer member and gives it an empty
 * panel operation, so running that operation for a light kind adds no widget and changes nothing.
 */
#include "scene/LightType.h"

#include "meta/MetaHelpers.h"

namespace {

void AddToPanel(void *, const MetaClassDescription *, const MetaMemberDescription *, void *) {}

} // namespace

MetaClassDescription *LightType::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<LightType>([](MetaClassDescription &description) {
        static MetaOperationDescription addToPanel;
        MetaHelpers::InstallOperation(description, addToPanel, MetaOp_AddToPanel, &AddToPanel);
        static MetaHelpers::MemberStorage<int32_t> type;
        MetaHelpers::AddMember(description, type, "mLightType",
                               MetaHelpers::MemberOffset<LightType>(&LightType::mLightType));
    });
}
