/*
 * Registers the meta description of the conversation id object, with its one integer member, so it
 * can travel as typed data.
 */
#include "dialog/DialogInstance.h"

#include "meta/MetaHelpers.h"

MetaClassDescription *DialogInstance::InstanceID::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<InstanceID>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<int32_t> id;
        MetaHelpers::AddMember(description, id, "mID", MetaHelpers::MemberOffset<InstanceID>(&InstanceID::mID));
    });
}
