/*
 * Turns the kernel's machine name into a CPU type and subtype. Read gathers the name and, on
 * PowerPC builds, two feature bits, then hands them to FromMachine, which works from its arguments
 * alone and asks the host nothing.
 */
#include "platform/HostInfo/HostInfo.h"

#include <cstring>
#include <sys/utsname.h>

#if defined(__powerpc__) || defined(__powerpc64__)
#include <sys/auxv.h>
#endif

namespace HostInfo {
namespace {

bool StartsWith(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// A null or unmatched name gives type 0 and subtype 0.
BasicInfo FromMachine(const char *machine, bool altivec, bool sixtyFourBit) {
    BasicInfo info;
    if (!machine)
        return info;
    if (std::strcmp(machine, "x86_64") == 0 || std::strcmp(machine, "amd64") == 0 ||
        (machine[0] == 'i' && std::strcmp(machine + 2, "86") == 0)) {
        info.cpuType = kCpuTypeX86;
        info.cpuSubtype = kCpuSubtypeX86All;
    } else if (StartsWith(machine, "ppc") || StartsWith(machine, "powerpc")) {
        info.cpuType = kCpuTypePowerPC;
        // The 970 is the 64-bit one; AltiVec without it is a 7400 or 7450; neither is a 750 or earlier.
        info.cpuSubtype = sixtyFourBit ? kCpuSubtypePowerPC970
                          : altivec    ? kCpuSubtypePowerPC7400
                                       : kCpuSubtypePowerPC750;
    } else if (StartsWith(machine, "aarch64") || StartsWith(machine, "arm64")) {
        // Has to be tested before plain "arm", a prefix that "arm64" shares; the subtype stays 0.
        info.cpuType = kCpuTypeArm64;
    } else if (StartsWith(machine, "arm")) {
        info.cpuType = kCpuTypeArm;
    }
    return info;
}

bool Read(BasicInfo &info) {
    utsname name;
    if (uname(&name) != 0)
        return false;
    // Both stay false on other processors, where FromMachine does not look at them.
    bool altivec = false, sixtyFourBit = false;
#if defined(__powerpc__) || defined(__powerpc64__)
    // The processor's feature bits as the kernel reports them (PPC_FEATURE_HAS_ALTIVEC, PPC_FEATURE_64).
    const unsigned long features = getauxval(AT_HWCAP);
    altivec = (features & 0x10000000UL) != 0;
    sixtyFourBit = (features & 0x40000000UL) != 0;
#endif
    info = FromMachine(name.machine, altivec, sixtyFourBit);
    // True even when the name matched nothing; the caller then finds cpuType 0.
    return true;
}

} // namespace HostInfo
