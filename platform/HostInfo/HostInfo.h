#pragma once
// The host's processor, as a CPU type and subtype of the classic host information: read from the
// kernel's machine name (uname) and the processor's own feature queries.
#include <cstdint>

namespace HostInfo {

// CPU types and the PowerPC subtypes.
constexpr int32_t kCpuTypeX86 = 7;
constexpr int32_t kCpuTypePowerPC = 18;
constexpr int32_t kCpuTypeArm = 12;
constexpr int32_t kCpuTypeArm64 = kCpuTypeArm | 0x01000000;
constexpr int32_t kCpuSubtypeAll = 0;
constexpr int32_t kCpuSubtypeX86All = 3;
constexpr int32_t kCpuSubtypePowerPC750 = 9;
constexpr int32_t kCpuSubtypePowerPC7400 = 10;
constexpr int32_t kCpuSubtypePowerPC970 = 100;

struct BasicInfo {
    int32_t cpuType = 0;
    int32_t cpuSubtype = 0;
};

// The running host's processor; false when the machine name cannot be read.
bool Read(BasicInfo &info);

// The processor that a machine name of uname (for example "x86_64", "ppc") stands for; on a
// PowerPC the feature bits of the processor (AltiVec, 64-bit) tell the model.
BasicInfo FromMachine(const char *machine, bool altivec, bool sixtyFourBit);

} // namespace HostInfo
