// The description of Polar: distance, yaw and pitch, each in its own size block, compared within 1e-6.
#include "core/Polar.h"
#include "meta/MetaHelpers.h"

// Equivalence gets a record of Polar's own, so PerformMetaOperation runs it instead of a caller's
// default.
MetaClassDescription *MetaClassRegistration<Polar>::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Polar>([](MetaClassDescription &description) {
        static MetaOperationDescription equivalence;
        MetaHelpers::InstallOperation(description, equivalence, MetaOp_EquivalenceID, &Polar::MetaOperation_Equivalence);

        // Static because the description links its members by pointer and must find them after
        // this lambda returns.
        static MetaHelpers::MemberStorage<float> r, theta, phi;
        // The version checksum takes in member names but not these descriptions, so rewording one
        // leaves the version unchanged.
        MetaHelpers::AddMember(description, r, "mR", MetaHelpers::MemberOffset<Polar>(&Polar::mR)).mpDescription =
            "Distance (r)";
        MetaHelpers::AddMember(description, theta, "mTheta", MetaHelpers::MemberOffset<Polar>(&Polar::mTheta))
            .mpDescription = "Yaw Radians (theta)";
        MetaHelpers::AddMember(description, phi, "mPhi", MetaHelpers::MemberOffset<Polar>(&Polar::mPhi)).mpDescription =
            "Pitch Radians (phi)";
    });
}
