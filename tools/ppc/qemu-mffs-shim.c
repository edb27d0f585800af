/* Preloaded into PowerPC programs run under qemu-ppc (tools/ppc/run-tests.sh, prefs-check.sh).
 *
 * The cross compiler's glibc (libm's double sin, cos, tan, atan2, exp...) reads the FPSCR with the
 * POWER9 forms of mffs (mffsl, mffscrni, mffscrn) on every processor: the extra fields they set are
 * reserved on older processors, which ignore them and execute a plain mffs, and glibc then sets the
 * rounding mode the old way. qemu's models of the 750 and the 7450 refuse these forms as illegal
 * instructions instead. This handler does what the real processors do: on SIGILL at one of them it
 * puts the FPSCR into the target register and goes on after the instruction. Any other illegal
 * instruction is reported as such. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

static void OnIllegal(int sig, siginfo_t *info, void *context) {
    ucontext_t *uc = context;
    mcontext_t *mc = uc->uc_mcontext.uc_regs;
    const uint32_t *pc = (const uint32_t *)mc->gregs[PT_NIP];
    const uint32_t word = *pc;
    /* Primary opcode 63, extended opcode 583: the mffs family. */
    if ((word >> 26) == 63 && ((word >> 1) & 0x3FF) == 583) {
        double fpscr;
        __asm__ volatile("mffs %0" : "=f"(fpscr));
        mc->fpregs.fpregs[(word >> 21) & 31] = fpscr;
        mc->gregs[PT_NIP] += 4;
        return;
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
