/* Preloaded into PowerPC programs run under qemu-ppc (tools/ppc/run-tests.sh, prefs-check.sh).
 *
 * The cross compiler's glibc (libm's double sin, cos, tan, atan2, exp...) reads the FPSCR with the
 * POWER9 forms of mffs (mffsl, mffscrni, mffscrn) on every processor: the extra fields they set are
 * reserved on older processors, which ignore them and execute a plain mffs, and glibc then sets the
 * rounding mode the old way. qemu's models of the 750 and the 7450 refuse these forms as illegal
 * instructions instead. This handler does what the real processors do: on SIGILL at one of them it
 * puts the FPSCR into the target register and goes on after the instruction.
 *
 * qemu 7.2 has no 32-bit model of the 970, so the G5 program runs on the 7450 model, which lacks the
 * 970's conversions between doubles and 64-bit integers (fcfid, fctid, fctidz) that -mcpu=970 code
 * uses: the handler carries them out as the 970 does.
 *
 * Any other illegal instruction is reported as such. The library is linked with -z initfirst, so the
 * handler is in place before any other library's initialisers run (OpenAL Soft's reach libm's mffs). */
#define _GNU_SOURCE
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

/* Extended opcodes (bits 21-30) of primary opcode 63. */
enum { kMffs = 583, kFcfid = 846, kFctid = 814, kFctidz = 815 };

static double FprAsDouble(const mcontext_t *mc, unsigned reg) {
    return mc->fpregs.fpregs[reg];
}

static int64_t FprAsInteger(const mcontext_t *mc, unsigned reg) {
    int64_t bits;
    memcpy(&bits, &mc->fpregs.fpregs[reg], sizeof bits);
    return bits;
}

static void SetFprBits(mcontext_t *mc, unsigned reg, int64_t bits) {
    memcpy(&mc->fpregs.fpregs[reg], &bits, sizeof bits);
}

/* The 970's double-to-int64 conversion: NaN and values below the range give INT64_MIN, values above
 * it INT64_MAX. `value` is already a whole number or out of range. Calls no library (a SIGILL in
 * here would end the program). */
static int64_t SaturatedInt64(double value) {
    if (value != value || value < -9223372036854775808.0)
        return INT64_MIN;
    if (value >= 9223372036854775808.0)
        return INT64_MAX;
    return (int64_t)value;
}

/* Rounds to a whole number in the FPSCR's current rounding mode, as fctid does: adding and taking
 * away 2^52 leaves no fraction bits, and the FPU rounds that addition in its current mode. */
static double RoundInCurrentMode(double value) {
    const double two52 = 4503599627370496.0;
    if (!(value > -two52 && value < two52))
        return value; /* already whole, out of range, or NaN */
    volatile double shifted = value >= 0 ? value + two52 : value - two52;
    double whole = value >= 0 ? shifted - two52 : shifted + two52;
    return whole == 0 ? (value < 0 ? -0.0 : 0.0) : whole;
}

static double TruncateTowardZero(double value) {
    const double two52 = 4503599627370496.0;
    if (!(value > -two52 && value < two52))
        return value;
    return (double)(int64_t)value;
}

static void OnIllegal(int sig, siginfo_t *info, void *context) {
    ucontext_t *uc = context;
    mcontext_t *mc = uc->uc_mcontext.uc_regs;
    const uint32_t *pc = (const uint32_t *)mc->gregs[PT_NIP];
    const uint32_t word = *pc;
    const unsigned target = (word >> 21) & 31, source = (word >> 11) & 31;
    const unsigned extended = (word >> 1) & 0x3FF, record = word & 1;
    if ((word >> 26) == 63 && extended == kMffs) {
        double fpscr;
        __asm__ volatile("mffs %0" : "=f"(fpscr));
        mc->fpregs.fpregs[target] = fpscr;
        mc->gregs[PT_NIP] += 4;
        return;
    }
    if ((word >> 26) == 63 && !record && ((word >> 16) & 31) == 0) {
        switch (extended) {
        case kFcfid:
            mc->fpregs.fpregs[target] = (double)FprAsInteger(mc, source);
            mc->gregs[PT_NIP] += 4;
            return;
        case kFctid:
            SetFprBits(mc, target, SaturatedInt64(RoundInCurrentMode(FprAsDouble(mc, source))));
            mc->gregs[PT_NIP] += 4;
            return;
        case kFctidz:
            SetFprBits(mc, target, SaturatedInt64(TruncateTowardZero(FprAsDouble(mc, source))));
            mc->gregs[PT_NIP] += 4;
            return;
        default:
            break;
        }
    }
    static const char message[] = "illegal instruction\n";
    (void)info;
    (void)!write(2, message, sizeof message - 1);
    signal(sig, SIG_DFL);
    raise(sig);
}

__attribute__((constructor)) static void InstallMffsShim(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = OnIllegal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGILL, &action, NULL);
}
