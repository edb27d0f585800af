// The description of Transform: rotation, then translation.
#include "core/Transform.h"
#include "meta/MetaHelpers.h"

MetaClassDescription *MetaClassRegistration<Transform>::InternalGetMetaClassDescription() {
    // Unlike Vector3's description, this one adds no bits to mFlags.
    return MetaHelpers::Register<Transform>([](MetaClassDescription &description) {
        // Static, so the storages outlive the lambda and stay valid for whatever the description
        // keeps of them.
        static MetaHelpers::MemberStorage<Quaternion> rot;
        static MetaHelpers::MemberStorage<Vector3> trans;
        MetaHelpers::AddMember(description, rot, "mRot", MetaHelpers::MemberOffset<Transform>(&Transform::mRot));
        MetaHelpers::AddMember(description, trans, "mTrans", MetaHelpers::MemberOffset<Transform>(&Transform::mTrans));
    });
}
