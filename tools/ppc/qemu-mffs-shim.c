/* Preloaded into PowerPC programs run under qemu-ppc (tools/ppc/run-tests.sh, prefs-check.sh).
 *
 * The cross compiler's glibc (libm's double sin, cos, tan, atan2, exp...) reads the FPSCR with the
 * POWER9 forms of mffs (mffsl, mffscrni, mffscrn) on every processor: the extra fields they set are
 * reserved on older processors, which ignore them and execute a plain mffs, and glibc then sets the
 * rounding mode the old way. qemu's models of the 750 and the 7450 refuse these forms as illegal
 * instructions instead. This handler does what the real processors do: on SIGILL at one of them it
 * puts the interrupted code's FPSCR into the target register and goes on after the instruction.
 *
 * qemu 7.2 has no 32-bit model of the 970, so the G5 program runs on the 7450 model, which lacks the
 * 970's conversions between doubles and 64-bit integers (fcfid, fctid, fctidz) that -mcpu=970 code
 * uses: the handler carries them out as the 970 does, in the interrupted code's rounding mode, and
 * sets the FPSCR's status bits as the 970 does (inexact, fraction rounded, invalid conversion, the
 * result class of fcfid). Enabled floating-point exceptions are not raised (Linux runs programs with
 * them off).
 *
 * A signal handler starts with a cleared FPSCR, and the interrupted code's FPSCR comes back from the
 * signal frame at its return: the handler reads and changes the saved one, never its own.
 *
 * Any other illegal instruction is reported as such. The library is linked with -z initfirst, so the
 * handler is in place before any other library's initialisers run (OpenAL Soft's reach libm's mffs).
 * tools/ppc/qemu-shim-check.c checks it. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

/* Extended opcodes (bits 21-30) of primary opcode 63. */
enum { kMffs = 583, kFcfid = 846, kFctid = 814, kFctidz = 815 };

/* FPSCR bits (bit 0 is the most significant). */
#define FPSCR_BIT(n) (1u << (31 - (n)))
enum {
    kFx = FPSCR_BIT(0), kFex = FPSCR_BIT(1), kVx = FPSCR_BIT(2), kOx = FPSCR_BIT(3), kUx = FPSCR_BIT(4),
    kZx = FPSCR_BIT(5), kXx = FPSCR_BIT(6), kVxSnan = FPSCR_BIT(7), kFr = FPSCR_BIT(13), kFi = FPSCR_BIT(14),
    kFprfShift = 12, kFprf = 0x1Fu << kFprfShift, kVxCvi = FPSCR_BIT(23), kVe = FPSCR_BIT(24),
    kOe = FPSCR_BIT(25), kUe = FPSCR_BIT(26), kZe = FPSCR_BIT(27), kXe = FPSCR_BIT(28),
    /* Every invalid-operation bit: VXSNAN..VXVC (7-12) and VXSOFT, VXSQRT, VXCVI (21-23). */
    kVxAll = (0x3Fu << (31 - 12)) | (0x7u << (31 - 23)),
};
/* Result classes (FPRF) of fcfid: a whole number is a normal number or +0. */
enum { kPlusNormal = 0x04, kMinusNormal = 0x08, kPlusZero = 0x02 };

/* The interrupted code's FPSCR: the low word of its image in the signal frame. */
static uint32_t SavedFpscr(const mcontext_t *mc) {
    uint64_t image;
    memcpy(&image, &mc->fpregs.fpscr, sizeof image);
    return (uint32_t)image;
}

static void SetSavedFpscr(mcontext_t *mc, uint32_t fpscr) {
    uint64_t image;
    memcpy(&image, &mc->fpregs.fpscr, sizeof image);
    image = (image & 0xFFFFFFFF00000000ull) | fpscr;
    memcpy(&mc->fpregs.fpscr, &image, sizeof image);
}

/* Sets the exception bits `raised` (sticky) in the saved FPSCR as an instruction does: FX when one
 * of them was clear, then the summaries VX and FEX. */
static void RaiseInSaved(mcontext_t *mc, uint32_t raised) {
    uint32_t fpscr = SavedFpscr(mc);
    if (raised & ~fpscr)
        fpscr |= kFx;
    fpscr |= raised;
    fpscr = (fpscr & ~kVx) | ((fpscr & kVxAll) ? kVx : 0);
    const int enabled = ((fpscr & kVx) && (fpscr & kVe)) || ((fpscr & kOx) && (fpscr & kOe)) ||
                        ((fpscr & kUx) && (fpscr & kUe)) || ((fpscr & kZx) && (fpscr & kZe)) ||
                        ((fpscr & kXx) && (fpscr & kXe));
    fpscr = (fpscr & ~kFex) | (enabled ? kFex : 0);
    SetSavedFpscr(mc, fpscr);
}

/* FR and FI, which each conversion sets or clears, and XX with an inexact result. */
static void SetRoundingBits(mcontext_t *mc, int inexact, int roundedAway) {
    SetSavedFpscr(mc, (SavedFpscr(mc) & ~(kFr | kFi)) | (inexact ? kFi : 0) | (inexact && roundedAway ? kFr : 0));
    if (inexact)
        RaiseInSaved(mc, kXx);
}

/* Rounds this handler's arithmetic in the interrupted code's mode (the FPSCR's RN field, bits 30-31). */
static void UseRoundingModeOf(uint32_t fpscr) {
    if (fpscr & 2)
        __asm__ volatile("mtfsb1 30");
    else
        __asm__ volatile("mtfsb0 30");
    if (fpscr & 1)
        __asm__ volatile("mtfsb1 31");
    else
        __asm__ volatile("mtfsb0 31");
}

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

/* Rounds to a whole number in the current rounding mode, as fctid does: adding and taking away 2^52
 * leaves no fraction bits, and the FPU rounds that addition in its current mode. */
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

/* fctid and fctidz once `whole` is `value` rounded: NaN and values out of range give the most negative
 * or the most positive integer and set VXCVI (and VXSNAN for a signalling NaN), with FR and FI clear;
 * otherwise FI and XX tell an inexact result, FR one rounded away from zero. Calls no library (a
 * SIGILL in here would end the program). */
static int64_t ConvertToInt64(mcontext_t *mc, double value, double whole) {
    if (value != value || whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) {
        uint64_t bits;
        memcpy(&bits, &value, sizeof bits);
        const int signalling = value != value && !(bits & 0x0008000000000000ull);
        SetRoundingBits(mc, 0, 0);
        RaiseInSaved(mc, kVxCvi | (signalling ? kVxSnan : 0));
        return value != value || whole < 0 ? INT64_MIN : INT64_MAX;
    }
    const int inexact = whole != value;
    SetRoundingBits(mc, inexact, (whole < 0 ? -whole : whole) > (value < 0 ? -value : value));
    return (int64_t)whole;
}

/* fcfid: the integer rounded to a double in the current rounding mode; FPRF gets the result's class
 * and FR, FI, XX tell how it was rounded. */
static double ConvertFromInt64(mcontext_t *mc, int64_t value) {
    /* A zero is +0 in every mode (the library's conversion gives -0 when rounding down). */
    const double result = value == 0 ? 0.0 : (double)value;
    int inexact, roundedAway;
    if (result >= 9223372036854775808.0) {
        inexact = roundedAway = 1; /* 2^63, above every int64 */
    } else {
        const int64_t back = (int64_t)result;
        inexact = back != value;
        roundedAway = value < 0 ? back < value : back > value;
    }
    const uint32_t fprf = result > 0 ? kPlusNormal : result < 0 ? kMinusNormal : kPlusZero;
    SetSavedFpscr(mc, (SavedFpscr(mc) & ~kFprf) | (fprf << kFprfShift));
    SetRoundingBits(mc, inexact, roundedAway);
    return result;
}

static void OnIllegal(int sig, siginfo_t *info, void *context) {
    ucontext_t *uc = context;
    mcontext_t *mc = uc->uc_mcontext.uc_regs;
    const uint32_t *pc = (const uint32_t *)mc->gregs[PT_NIP];
    const uint32_t word = *pc;
    const unsigned target = (word >> 21) & 31, source = (word >> 11) & 31;
    const unsigned extended = (word >> 1) & 0x3FF, record = word & 1;
    if ((word >> 26) == 63 && extended == kMffs) {
        /* The FPSCR as the interrupted code has it: its image in the signal frame. */
        memcpy(&mc->fpregs.fpregs[target], &mc->fpregs.fpscr, sizeof(double));
        mc->gregs[PT_NIP] += 4;
        return;
    }
    if ((word >> 26) == 63 && !record && ((word >> 16) & 31) == 0) {
        UseRoundingModeOf(SavedFpscr(mc));
        switch (extended) {
        case kFcfid:
            mc->fpregs.fpregs[target] = ConvertFromInt64(mc, FprAsInteger(mc, source));
            mc->gregs[PT_NIP] += 4;
            return;
        case kFctid: {
            const double value = FprAsDouble(mc, source);
            SetFprBits(mc, target, ConvertToInt64(mc, value, RoundInCurrentMode(value)));
            mc->gregs[PT_NIP] += 4;
            return;
        }
        case kFctidz: {
            const double value = FprAsDouble(mc, source);
            SetFprBits(mc, target, ConvertToInt64(mc, value, TruncateTowardZero(value)));
            mc->gregs[PT_NIP] += 4;
            return;
        }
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
