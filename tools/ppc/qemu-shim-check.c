/* Checks qemu-mffs-shim.so under qemu-ppc on the 7450 model: built with -mcpu=970, it runs the 970's
 * conversions between doubles and 64-bit integers (fcfid, fctid, fctidz), which the model refuses and
 * the shim carries out, in each rounding mode, and the POWER9 mffs form glibc reads the FPSCR with; each
 * result and the FPSCR's status bits after it must be what the 970 gives. Prints each mismatch; exits 1
 * on any.
 *   tools/ppc/build.sh --test G5 builds and runs it. */
#include <fenv.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Each conversion reads the FPSCR right after it, in the same asm, so that no other floating-point
 * instruction (a comparison sets FPRF) comes in between; *status gets its low word. */
static uint32_t LowWord(double bits) {
    uint64_t word;
    memcpy(&word, &bits, sizeof word);
    return (uint32_t)word;
}

static int64_t Fctid(double value, uint32_t *status) {
    double bits, fpscr;
    int64_t result;
    __asm__ volatile("fctid %0,%2\n\tmffs %1" : "=&d"(bits), "=d"(fpscr) : "d"(value));
    memcpy(&result, &bits, sizeof result);
    *status = LowWord(fpscr);
    return result;
}

static int64_t Fctidz(double value, uint32_t *status) {
    double bits, fpscr;
    int64_t result;
    __asm__ volatile("fctidz %0,%2\n\tmffs %1" : "=&d"(bits), "=d"(fpscr) : "d"(value));
    memcpy(&result, &bits, sizeof result);
    *status = LowWord(fpscr);
    return result;
}

static double Fcfid(int64_t value, uint32_t *status) {
    double bits, result, fpscr;
    memcpy(&bits, &value, sizeof bits);
    __asm__ volatile("fcfid %0,%2\n\tmffs %1" : "=&d"(result), "=d"(fpscr) : "d"(bits));
    *status = LowWord(fpscr);
    return result;
}

/* mffsl (a POWER9 form; older processors execute it as a plain mffs): the FPSCR's low word. */
static uint32_t FpscrLow(void) {
    double bits;
    uint64_t word;
    __asm__ volatile("mffsl %0" : "=d"(bits));
    memcpy(&word, &bits, sizeof word);
    return (uint32_t)word;
}

static int failures;

/* FPSCR bits (bit 0 is the most significant). */
#define BIT(n) (1u << (31 - (n)))
enum { kFx = BIT(0), kVx = BIT(2), kXx = BIT(6), kVxSnan = BIT(7), kFr = BIT(13), kFi = BIT(14), kVxCvi = BIT(23) };
#define FPRF(c) ((uint32_t)(c) << 12)

static uint32_t Fpscr(void) {
    double bits;
    __asm__ volatile("mffs %0" : "=d"(bits));
    return LowWord(bits);
}

/* Clears the status bits, keeping the rounding mode. */
static void ClearStatus(void) {
    const uint64_t word = Fpscr() & 3;
    double bits;
    memcpy(&bits, &word, sizeof bits);
    __asm__ volatile("mtfsf 0xff,%0" : : "d"(bits));
}

/* The status bits a conversion of `what` left (FPRF too with `withFprf`). */
static void ExpectStatus(const char *what, double value, int mode, uint32_t status, uint32_t expected, int withFprf) {
    const uint32_t mask = kFx | kVx | kXx | kVxSnan | kFr | kFi | kVxCvi | (withFprf ? FPRF(0x1F) : 0);
    const uint32_t got = status & mask;
    if (got != expected) {
        printf("%s(%a) in rounding mode %d: FPSCR status %08x, the 970 gives %08x\n", what, value, mode,
               (unsigned)got, (unsigned)expected);
        ++failures;
    }
}

/* The status a conversion to an integer leaves: `rounded` is the integer's value. */
static uint32_t RoundingStatus(double value, double rounded) {
    if (rounded == value)
        return 0;
    const double away = (rounded < 0 ? -rounded : rounded) - (value < 0 ? -value : value);
    return kFx | kXx | kFi | (away > 0 ? kFr : 0);
}

/* An fctid or fctidz of `value` must give `expected` and leave the status the 970 leaves: an invalid
 * conversion (out of range or NaN; VXSNAN too for a signalling NaN) with no rounding, or FI, XX and
 * (rounded away from zero) FR when inexact. */
static void CheckToInteger(const char *what, int64_t (*convert)(double, uint32_t *), double value, int mode,
                           int64_t expected) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    uint32_t expectedStatus;
    if (value != value)
        expectedStatus = kFx | kVx | kVxCvi | ((bits & 0x0008000000000000ull) ? 0 : kVxSnan);
    else if (value >= 0x1p63 || value < -0x1p63)
        expectedStatus = kFx | kVx | kVxCvi;
    else
        expectedStatus = RoundingStatus(value, (double)expected);
    uint32_t status;
    ClearStatus();
    const int64_t got = convert(value, &status);
    if (got != expected) {
        printf("%s(%a) in rounding mode %d: %lld, the 970 gives %lld\n", what, value, mode, (long long)got,
               (long long)expected);
        ++failures;
    }
    ExpectStatus(what, value, mode, status, expectedStatus, 0);
}

int main(void) {
    static const int modes[4] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    /* The FPSCR's rounding field of each: 0 nearest, 2 up, 3 down, 1 toward zero. */
    static const uint32_t field[4] = {0, 2, 3, 1};
    const double nan = __builtin_nan(""), signalling = __builtin_nans("");
    /* fctid rounds in the current mode; out of range and NaN saturate (NaN to the most negative). */
    static const struct {
        double value;
        int64_t rounded[4]; /* nearest, up, down, toward zero */
    } fctid_cases[] = {
        {2.5, {2, 3, 2, 2}},
        {-2.5, {-2, -2, -3, -2}},
        {3.5, {4, 4, 3, 3}},
        {0.25, {0, 1, 0, 0}},
        {-0.25, {0, 0, -1, 0}},
        {-0.0, {0, 0, 0, 0}},
        {-3.0, {-3, -3, -3, -3}},
        {4503599627370497.0, {4503599627370497LL, 4503599627370497LL, 4503599627370497LL, 4503599627370497LL}},
        {9223372036854774784.0, {INT64_MAX - 1023, INT64_MAX - 1023, INT64_MAX - 1023, INT64_MAX - 1023}},
        {9223372036854775808.0, {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX}},
        {-9223372036854775808.0, {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN}},
        {1e300, {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX}},
        {-1e300, {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN}},
        {__builtin_inf(), {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX}},
    };
    /* fctidz truncates whatever the mode. */
    static const struct {
        double value;
        int64_t truncated;
    } fctidz_cases[] = {
        {2.9, 2}, {-2.9, -2}, {-3.0, -3}, {0x1p62 + 0x1p10, (1LL << 62) + 1024}, {1e19, INT64_MAX}, {-1e19, INT64_MIN},
    };
    /* fcfid rounds in the current mode when the integer has more than 53 significant bits. */
    static const struct {
        int64_t value;
        double converted[4];
    } fcfid_cases[] = {
        {0, {0.0, 0.0, 0.0, 0.0}},
        {-7, {-7.0, -7.0, -7.0, -7.0}},
        {(1LL << 53) + 1, {0x1p53, 0x1p53 + 2, 0x1p53, 0x1p53}},
        {-(1LL << 53) - 1, {-0x1p53, -0x1p53, -0x1p53 - 2, -0x1p53}},
        {(1LL << 53) + 3, {0x1p53 + 4, 0x1p53 + 4, 0x1p53 + 2, 0x1p53 + 2}},
        {INT64_MAX, {0x1p63, 0x1p63, 0x1p63 - 1024, 0x1p63 - 1024}},
        {INT64_MIN, {-0x1p63, -0x1p63, -0x1p63, -0x1p63}},
    };
    for (int m = 0; m < 4; ++m) {
        fesetround(modes[m]);
        if ((FpscrLow() & 3) != field[m]) {
            printf("mffsl in rounding mode %d: rounding field %u, the 970 gives %u\n", m, FpscrLow() & 3, field[m]);
            ++failures;
        }
        for (size_t i = 0; i < sizeof fctid_cases / sizeof fctid_cases[0]; ++i)
            CheckToInteger("fctid", Fctid, fctid_cases[i].value, m, fctid_cases[i].rounded[m]);
        CheckToInteger("fctid", Fctid, nan, m, INT64_MIN);
        CheckToInteger("fctid", Fctid, signalling, m, INT64_MIN);
        for (size_t i = 0; i < sizeof fctidz_cases / sizeof fctidz_cases[0]; ++i)
            CheckToInteger("fctidz", Fctidz, fctidz_cases[i].value, m, fctidz_cases[i].truncated);
        CheckToInteger("fctidz", Fctidz, nan, m, INT64_MIN);
        for (size_t i = 0; i < sizeof fcfid_cases / sizeof fcfid_cases[0]; ++i) {
            const int64_t value = fcfid_cases[i].value;
            const double expected = fcfid_cases[i].converted[m];
            /* The result's class (+normal, -normal, +zero) and how it was rounded. */
            uint32_t expectedStatus = FPRF(expected > 0 ? 0x04 : expected < 0 ? 0x08 : 0x02);
            if (expected >= 0x1p63 || (int64_t)expected != value) {
                const int away = expected >= 0x1p63 || (value < 0 ? (int64_t)expected < value : (int64_t)expected > value);
                expectedStatus |= kFx | kXx | kFi | (away ? kFr : 0);
            }
            uint32_t status;
            ClearStatus();
            const double got = Fcfid(value, &status);
            if (memcmp(&got, &expected, sizeof got) != 0) {
                printf("fcfid(%lld) in rounding mode %d: %a, the 970 gives %a\n", (long long)value, m, got, expected);
                ++failures;
            }
            ExpectStatus("fcfid", (double)value, m, status, expectedStatus, 1);
        }
    }
    fesetround(FE_TONEAREST);
    if (failures == 0)
        printf("qemu-shim-check: the shim's fcfid, fctid, fctidz and mffsl give the 970's results and status\n");
    return failures ? 1 : 0;
}
