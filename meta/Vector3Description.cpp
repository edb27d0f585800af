// The description of Vector3: x, y and z written bare, 12 bytes with no size block.
#include "core/Vector3.h"
#include "meta/MetaHelpers.h"

MetaClassDescription *MetaClassRegistration<Vector3>::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Vector3>([](MetaClassDescription &description) {
        // Adds the bits 2 and 4 (6 is binary 110) and keeps those already set; TRect's description
        // adds only the 2.
        description.mFlags |= 6;
        // One record per operation, static so that each outlives the lambda that installs it.
        static MetaOperationDescription equivalence, fromString, toString;
        MetaHelpers::InstallOperation(description, equivalence, MetaOp_EquivalenceID,
                                      &Vector3::MetaOperation_Equivalence);
        MetaHelpers::InstallOperation(description, fromString, MetaOp_FromStringID,
                                      &Vector3::MetaOperation_FromString);
        MetaHelpers::InstallOperation(description, toString, MetaOp_ToStringID,
                                      &Vector3::MetaOperation_ToString);
        static MetaHelpers::MemberStorage<float> x, y, z;
        // Name, storage and offset must agree by hand: all three members are floats, so a swapped
        // offset would compile and exchange two components unnoticed.
        MetaHelpers::AddMember(description, x, "x", MetaHelpers::MemberOffset<Vector3>(&Vector3::x));
        MetaHelpers::AddMember(description, y, "y", MetaHelpers::MemberOffset<Vector3>(&Vector3::y));
        MetaHelpers::AddMember(description, z, "z", MetaHelpers::MemberOffset<Vector3>(&Vector3::z));
    });
}
