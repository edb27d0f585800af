/*
 * Describes the abstract value base to the meta system, exposing its name and flags as members,
 * and supplies the default description for classes that do not override the virtual getter.
 */
#include "animation/AnimationValueInterfaceBase.h"

#include "meta/MetaHelpers.h"

MetaClassDescription *AnimationValueInterfaceBase::GetMetaClassDescription() {
    return MetaClassDescription_Typed<AnimationValueInterfaceBase>::GetMetaClassDescription();
}

MetaClassDescription *AnimationValueInterfaceBase::InternalGetMetaClassDescription() {
    using Base = AnimationValueInterfaceBase;
    return MetaHelpers::Register<Base>([](MetaClassDescription &description) {
        // Static, so the member records outlive this callback.
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<int> flags;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<Base>(&Base::mName));
        MetaHelpers::AddMember(description, flags, "mFlags", MetaHelpers::MemberOffset<Base>(&Base::mFlags));
    });
}
