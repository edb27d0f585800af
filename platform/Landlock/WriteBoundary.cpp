#include "platform/Landlock/WriteBoundary.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The kernel's interface, with its own values: older kernel headers (Debian 12's) lack the later
// versions' rights and the flag that binds every thread, so none of it is taken from them. The
// system calls have one number on every processor.
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#endif
#ifndef SYS_landlock_add_rule
#define SYS_landlock_add_rule 445
#endif
#ifndef SYS_landlock_restrict_self
#define SYS_landlock_restrict_self 446
#endif

namespace {

// The rights of the kernel's Landlock interface this class uses (bit numbers of its access masks).
constexpr uint64_t kWriteFile = 1ULL << 1;
constexpr uint64_t kRemoveDir = 1ULL << 4;
constexpr uint64_t kRemoveFile = 1ULL << 5;
constexpr uint64_t kMakeChar = 1ULL << 6;
constexpr uint64_t kMakeDir = 1ULL << 7;
constexpr uint64_t kMakeReg = 1ULL << 8;
constexpr uint64_t kMakeSock = 1ULL << 9;
constexpr uint64_t kMakeFifo = 1ULL << 10;
constexpr uint64_t kMakeBlock = 1ULL << 11;
constexpr uint64_t kMakeSym = 1ULL << 12;
constexpr uint64_t kRefer = 1ULL << 13;    // version 2: a link or rename into another folder
constexpr uint64_t kTruncate = 1ULL << 14; // version 3
constexpr unsigned kCreateRulesetVersion = 1U << 0;
constexpr unsigned kRestrictSelfEveryThread = 1U << 3; // version 8
constexpr int kRulePathBeneath = 1;

constexpr uint64_t kEveryWrite = kWriteFile | kRemoveDir | kRemoveFile | kMakeChar | kMakeDir | kMakeReg | kMakeSock |
                                 kMakeFifo | kMakeBlock | kMakeSym | kRefer | kTruncate;
constexpr uint64_t kFileWrites = kWriteFile | kRemoveFile | kMakeReg | kTruncate;
// What a rule on a file (not a folder) may give.
constexpr uint64_t kOnAFile = kWriteFile | kTruncate;

// The kernel's structures, laid out as its interface has them (the rule's is packed).
struct RulesetAttributes {
    uint64_t handledAccessFs;
};
struct __attribute__((packed)) PathBeneathAttributes {
    uint64_t allowedAccess;
    int32_t parentFd;
};
static_assert(sizeof(PathBeneathAttributes) == 12, "the kernel's packed rule");

std::atomic<bool> gInForce{false};

// The writes a kernel of the version can handle.
uint64_t HandledWrites(int abi) {
    uint64_t handled = kEveryWrite;
    if (abi < 2)
        handled &= ~kRefer; // version 1 refuses every rename and link into another folder by itself
    if (abi < 3)
        handled &= ~kTruncate;
    return handled;
}

class Descriptor {
public:
    explicit Descriptor(int descriptor) : mDescriptor(descriptor) {}
    ~Descriptor() {
        if (mDescriptor >= 0)
            close(mDescriptor);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return mDescriptor; }

private:
    int mDescriptor;
};

} // namespace

int WriteBoundary::AbiVersion(int *error) {
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
    if (error)
        *error = abi < 0 ? errno : 0;
    return abi < 0 ? 0 : static_cast<int>(abi);
}

WriteBoundary::Result WriteBoundary::Restrict(const std::vector<Allowed> &allowed) {
    Result result;
    result.abi = AbiVersion(&result.error);
    if (result.abi <= 0) {
        result.outcome = result.error == ENOSYS || result.error == EOPNOTSUPP ? Outcome::kUnsupported : Outcome::kFailed;
        return result;
    }
    const uint64_t handled = HandledWrites(result.abi);
    RulesetAttributes attributes{handled};
    const Descriptor ruleset(static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0U)));
    if (ruleset.Get() < 0) {
        result.error = errno;
        return result;
    }
    for (const Allowed &place : allowed) {
        const Descriptor folder(open(place.path.c_str(), O_PATH | O_CLOEXEC));
        struct stat info;
        if (place.path.empty() || place.path[0] != '/' || folder.Get() < 0 || fstat(folder.Get(), &info) != 0) {
            result.skipped.push_back(place.path);
            continue;
        }
        PathBeneathAttributes rule{};
        rule.allowedAccess = (place.rights == Rights::kFiles ? kFileWrites : kEveryWrite) & handled;
        if (!S_ISDIR(info.st_mode))
            rule.allowedAccess &= kOnAFile;
        rule.parentFd = folder.Get();
        if (syscall(SYS_landlock_add_rule, ruleset.Get(), kRulePathBeneath, &rule, 0U) != 0) {
            result.error = errno;
            return result;
        }
    }
    // Without it the kernel restricts only a process that may change its own privileges.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        result.error = errno;
        return result;
    }
    result.everyThread = result.abi >= 8;
    if (syscall(SYS_landlock_restrict_self, ruleset.Get(), result.everyThread ? kRestrictSelfEveryThread : 0U) != 0) {
        result.error = errno;
        result.everyThread = false;
        return result;
    }
    result.error = 0;
    result.outcome = Outcome::kRestricted;
    gInForce.store(true, std::memory_order_relaxed);
    return result;
}

bool WriteBoundary::InForce() {
    return gInForce.load(std::memory_order_relaxed);
}
