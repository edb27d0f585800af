/*
 * Checks that a machine name and two feature flags map to the expected processor type and subtype,
 * and that reading the running host agrees with the architecture the test was compiled for.
 */
#include "platform/HostInfo/HostInfo.h"

#include <gtest/gtest.h>

TEST(HostInfo, TheMachineNameAndFeaturesGiveTheProcessor) {
    struct Case {
        const char *machine;
        // For the name "ppc" the altivec flag alone moves the expected subtype from 750 to 7400.
        bool altivec, sixtyFourBit;
        // An unrecognised name such as "riscv64" expects 0 for both, while "aarch64" has a type
        // but subtype 0.
        int32_t type, subtype;
    } const cases[] = {
        {"x86_64", false, false, HostInfo::kCpuTypeX86, HostInfo::kCpuSubtypeX86All},
        {"i686", false, false, HostInfo::kCpuTypeX86, HostInfo::kCpuSubtypeX86All},
        {"ppc", false, false, HostInfo::kCpuTypePowerPC, HostInfo::kCpuSubtypePowerPC750},
        {"ppc", true, false, HostInfo::kCpuTypePowerPC, HostInfo::kCpuSubtypePowerPC7400},
        {"ppc64", true, true, HostInfo::kCpuTypePowerPC, HostInfo::kCpuSubtypePowerPC970},
        {"aarch64", false, false, HostInfo::kCpuTypeArm64, 0},
        {"riscv64", false, false, 0, 0},
    };
    for (const Case &c : cases) {
        const HostInfo::BasicInfo info = HostInfo::FromMachine(c.machine, c.altivec, c.sixtyFourBit);
        EXPECT_EQ(info.cpuType, c.type) << c.machine;
        EXPECT_EQ(info.cpuSubtype, c.subtype) << c.machine;
    }
}

TEST(HostInfo, ReadsTheRunningHost) {
    HostInfo::BasicInfo info;
    // Architectures without a branch below check only that the read succeeds.
    ASSERT_TRUE(HostInfo::Read(info));
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(info.cpuType, HostInfo::kCpuTypeX86);
#elif defined(__powerpc__)
    EXPECT_EQ(info.cpuType, HostInfo::kCpuTypePowerPC);
#endif
}
