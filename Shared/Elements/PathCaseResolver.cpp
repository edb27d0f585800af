/*
 * Finds the on-disk spelling of a path whose letter case may differ, one component at a time, by
 * looking each up in a case-folded listing of its folder. Resolve works from path texts, while
 * MatchIn and ResolveBeneath work from open folder descriptors; each kind has its own listing
 * cache, checked against the folder's current status before use. While a LoadScope is open, the
 * descriptor-based answers are kept too, until the engine reports a changed name. mLock guards the
 * listings and the kept answers, and the helpers that touch them expect it to be held already.
 */
#include "Shared/Elements/PathCaseResolver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Shared/Elements/ConfinedOpen.h"

namespace {

// A listing read within this many seconds of its folder's last change is not trusted next time:
// file times are wall-clock and coarse, so a change in the same tick would leave the time unchanged.
constexpr time_t kSettleSeconds = 2;

// Folds ASCII letters only; bytes of UTF-8 sequences pass unchanged, so accented letters must
// match exactly. FoldedInto has to fold identically, since listings are keyed with this one and
// searched with the other.
std::string Folded(const std::string &text) {
    std::string folded(text);
    for (char &c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// The name folded to lower case into buffer, without allocating; empty when it does not fit (no
// file name is that long).
std::string_view FoldedInto(const std::string &text, char (&buffer)[256]) {
    // A text of exactly 256 bytes still fits, as no terminator is written. The view points into
    // the caller's buffer and is valid only as long as that is.
    if (text.size() > sizeof(buffer))
        return {};
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return std::string_view(buffer, text.size());
}

// With wantTypes, links and entries of unknown type cost a stat, which follows the link, so a link
// to a folder counts as a folder. Name matching passes false and saves those calls. The "." and
// ".." entries are listed as well.
bool ReadEntries(const std::string &folder, std::vector<FolderEntry> &entries, bool wantTypes) {
    entries.clear();
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    while (const dirent *entry = readdir(dir)) {
        bool isDirectory = entry->d_type == DT_DIR;
        if (wantTypes && (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)) {
            struct stat st;
            std::string full = folder + "/" + entry->d_name;
            isDirectory = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({entry->d_name, isDirectory});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    return true;
}

// Listings kept by descriptor before the oldest are let go: a tree of many folders read once.
constexpr size_t kMaxListingsAt = 4096;

bool ReadEntriesAt(int folder, std::vector<FolderEntry> &entries, bool wantTypes, size_t limit,
                   bool *truncated) {
    entries.clear();
    if (truncated)
        *truncated = false;
    int readable;
    // Opened anew rather than duplicated: the caller's descriptor may be an O_PATH one, which
    // cannot be read, and a duplicate would share its read position.
    do
        readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (readable < 0 && errno == EINTR);
    if (readable < 0)
        return false;
    DIR *dir = fdopendir(readable);
    // A successful fdopendir takes the descriptor over and closedir closes it; only on failure
    // must it be closed here.
    if (!dir) {
        close(readable);
        return false;
    }
    while (const dirent *entry = readdir(dir)) {
        // Tested before adding, so truncated is set only when a further entry exists. "." and ".."
        // count: with a limit of 3, a folder of one file is complete and one of two files is
        // truncated. Which entries survive depends on the order of readdir, as sorting comes
        // afterwards.
        if (entries.size() >= limit) {
            if (truncated)
                *truncated = true;
            break;
        }
        bool isDirectory = entry->d_type == DT_DIR;
        if (wantTypes && (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)) {
            // Only what the entry is: a link's target is opened confined by whoever uses it.
            struct stat st;
            isDirectory = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({entry->d_name, isDirectory});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    return true;
}

} // namespace

bool PathCaseResolver::ReadFolderAt(int folder, std::vector<FolderEntry> &entries, size_t limit, bool *truncated) {
    return ReadEntriesAt(folder, entries, true, limit, truncated);
}

// Expects entries sorted by name and moves the names out of them. With "README" and "Readme" both
// present, "README" sorts first and is the answer for "readme".
void PathCaseResolver::Refill(Listing &listing, const struct stat &status, uint64_t load,
                              std::vector<FolderEntry> &entries) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now); // compared with file times, which are wall-clock
    listing.modified = status.st_mtim;
    listing.device = status.st_dev;
    listing.inode = status.st_ino;
    // With a folder changed at second 100, a listing stored at 102 is not trusted (102 < 102
    // fails), and one stored at 103 is.
    listing.trusted = status.st_mtim.tv_sec + kSettleSeconds < now.tv_sec;
    listing.load = load;
    listing.names.clear();
    listing.byFolded.clear();
    for (FolderEntry &entry : entries) {
        listing.byFolded.emplace(Folded(entry.name), entry.name); // sorted: the first match stays
        listing.names.push_back(std::move(entry.name));
    }
}

// Device and inode are compared besides the time, because a path may come to name another folder
// that carries the same time.
bool PathCaseResolver::Usable(const Listing &listing, const struct stat &status, uint64_t load) {
    // A listing too fresh to trust still serves the load that read it while its folder's time
    // stands: a change within the same tick is seen at once when the engine made it (and said so),
    // else from the load's end on, as the load's kept answers are.
    return (listing.trusted || (load != 0 && listing.load == load)) && listing.device == status.st_dev &&
           listing.inode == status.st_ino && listing.modified.tv_sec == status.st_mtim.tv_sec &&
           listing.modified.tv_nsec == status.st_mtim.tv_nsec;
}

// Answers 0 outside a load, so 0 never identifies one. Call it with mLock held, since it may clear
// the kept answers. The raised number also disqualifies listings that were usable only because
// this load had read them; trusted ones still stand on their folder's time.
uint64_t PathCaseResolver::CurrentLoad() {
    if (mLoadDepth.load(std::memory_order_relaxed) == 0)
        return 0;
    // A change the engine made since the answers were begun may make any of them wrong, and any
    // listing the load read.
    const uint64_t changes = mNamesChanged.load(std::memory_order_relaxed);
    if (changes != mLoadAnswersAt) {
        mLoadAnswers.clear();
        mLoadAnswersAt = changes;
        ++mLoadNumber;
    }
    return mLoadNumber;
}

// The pointer holds only until the next call, which may erase or clear entries, so callers copy
// what they need while still under the lock.
const PathCaseResolver::Listing *PathCaseResolver::CurrentListingAt(int folder) {
    // The status is taken before the entries are read: a change during the reading then leaves an
    // older time in the listing, and the next check reads the folder again. The other order could
    // store the new time with old names.
    struct stat st;
    if (fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    // Keyed by the folder's identity, as descriptor numbers are reused for other folders after a
    // close.
    const FolderId key{st.st_dev, st.st_ino};
    const uint64_t load = CurrentLoad();
    auto found = mListingsAt.find(key);
    if (found != mListingsAt.end() && Usable(found->second, st, load))
        return &found->second;
    std::vector<FolderEntry> entries;
    mListingsRead.fetch_add(1, std::memory_order_relaxed);
    if (!ReadEntriesAt(folder, entries, false, SIZE_MAX, nullptr)) {
        if (found != mListingsAt.end())
            mListingsAt.erase(found);
        return nullptr;
    }
    if (found == mListingsAt.end()) {
        // Everything is dropped at once, and only when a new folder needs room; a folder already
        // held is refilled in place.
        if (mListingsAt.size() >= kMaxListingsAt)
            mListingsAt.clear();
        found = mListingsAt.emplace(key, Listing()).first;
    }
    Listing &listing = found->second;
    Refill(listing, st, load, entries);
    return &listing;
}

// An exact name wins without any listing being read. Links are not followed, so a dangling link
// still counts as present. Empty means no match, or that the folder could not be listed.
std::string PathCaseResolver::MatchLocked(int folder, const std::string &leaf) {
    struct stat st;
    if (fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return leaf;
    const Listing *listing = CurrentListingAt(folder);
    if (!listing)
        return {};
    char buffer[256];
    const std::string_view folded = FoldedInto(leaf, buffer);
    if (folded.empty())
        return {};
    auto found = listing->byFolded.find(folded);
    return found == listing->byFolded.end() ? std::string() : found->second;
}

// A name without a match comes back as given, so the result can also serve for a file yet to be
// created.
std::string PathCaseResolver::MatchIn(int folder, const std::string &leaf) {
    if (leaf.empty() || leaf.find('/') != std::string::npos)
        return leaf;
    char buffer[512];
    // The key is built before locking, which is sound because LoadKey reads only an atomic and the
    // file system. 'M' keeps these answers apart from the 'B' ones of ResolveBeneath.
    const std::string_view key = LoadKey('M', folder, leaf, buffer);
    std::lock_guard<std::mutex> lock(mLock);
    std::string found;
    if (!key.empty() && FindLoadAnswer(key, found))
        return found;
    found = MatchLocked(folder, leaf);
    if (found.empty())
        found = leaf;
    if (!key.empty())
        KeepLoadAnswer(key, found);
    return found;
}

std::string PathCaseResolver::ResolveBeneath(int root, const std::string &relative) {
    if (relative.empty() || relative[0] == '/')
        return relative;
    char buffer[512];
    const std::string_view key = LoadKey('B', root, relative, buffer);
    struct stat st;
    // Without a key nothing can be kept, so a path that exists as written is answered without
    // taking the lock. With a key, the kept answer is tried first and can spare even that check.
    if (key.empty()) {
        if (fstatat(root, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return relative;
        std::lock_guard<std::mutex> lock(mLock);
        return ResolveBeneathLocked(root, relative);
    }
    std::lock_guard<std::mutex> lock(mLock);
    std::string answer;
    if (FindLoadAnswer(key, answer))
        return answer;
    answer = fstatat(root, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? relative
                                                                             : ResolveBeneathLocked(root, relative);
    KeepLoadAnswer(key, answer);
    return answer;
}

// For "Data//TEX/a.png" over a disk holding "data/tex/A.png", it matches "data", opens it, matches
// "tex", opens "data/tex" and matches "A.png", giving "data/tex/A.png"; the doubled slash
// disappears. After the first component that fails to match, the rest is copied as given.
std::string PathCaseResolver::ResolveBeneathLocked(int root, const std::string &relative) {
    std::string result;
    int folder = -1; // the folder of the components so far, opened confined beneath root
    bool matching = true;
    size_t pos = 0;
    while (pos < relative.size()) {
        size_t end = relative.find('/', pos);
        if (end == std::string::npos)
            end = relative.size();
        std::string component = relative.substr(pos, end - pos);
        if (!component.empty()) {
            if (matching && component != "." && component != "..") {
                std::string found = MatchLocked(folder < 0 ? root : folder, component);
                if (found.empty())
                    matching = false;
                else
                    component = std::move(found);
            }
            if (!result.empty())
                result += '/';
            result += component;
            // Opened only when more text follows, as the last component needs no lookup inside it.
            // The whole result is opened from root each time, so ".." and links are judged against
            // root and not against the previous folder.
            if (matching && end < relative.size()) {
                if (folder >= 0)
                    close(folder);
                const ConfinedOpen::Result next = ConfinedOpen::Open(root, result.c_str(), O_PATH | O_DIRECTORY);
                folder = next.descriptor;
                matching = next.Opened();
            }
        }
        pos = end + 1;
    }
    if (folder >= 0)
        close(folder);
    if (relative.back() == '/' && !result.empty() && result.back() != '/')
        result += '/';
    return result;
}

PathCaseResolver::LoadScope::LoadScope() {
    PathCaseResolver &resolver = Instance();
    std::lock_guard<std::mutex> lock(resolver.mLock);
    // Scopes may nest or overlap across threads: only the one that raises the depth from 0 starts
    // a new load, and the others share its answers.
    if (resolver.mLoadDepth.fetch_add(1, std::memory_order_relaxed) == 0) {
        resolver.mLoadAnswers.clear();
        resolver.mLoadAnswers.reserve(kMaxLoadAnswers); // once: a clear keeps the buckets
        resolver.mLoadAnswersAt = resolver.mNamesChanged.load(std::memory_order_relaxed);
        ++resolver.mLoadNumber; // no listing read before is this load's
    }
}

PathCaseResolver::LoadScope::~LoadScope() {
    PathCaseResolver &resolver = Instance();
    std::lock_guard<std::mutex> lock(resolver.mLock);
    // fetch_sub answers the value before the subtraction, so 1 means the last open scope is
    // closing.
    if (resolver.mLoadDepth.fetch_sub(1, std::memory_order_relaxed) == 1)
        resolver.mLoadAnswers.clear();
}

// Lays out kind, device, inode and then the name. The head has a fixed size, so two different
// requests cannot give the same bytes. With 8-byte dev_t and ino_t the head is 17 bytes, leaving
// 495 for the name. An empty view tells the caller to work without kept answers; any other points
// into the caller's buffer.
std::string_view PathCaseResolver::LoadKey(char kind, int folder, const std::string &name,
                                           char (&buffer)[512]) const {
    constexpr size_t kHead = 1 + sizeof(dev_t) + sizeof(ino_t);
    if (mLoadDepth.load(std::memory_order_relaxed) == 0 || name.size() > sizeof(buffer) - kHead)
        return {};
    // The folder the descriptor holds now, whatever its number held before.
    struct stat st;
    if (fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    buffer[0] = kind;
    std::memcpy(buffer + 1, &st.st_dev, sizeof(dev_t));
    std::memcpy(buffer + 1 + sizeof(dev_t), &st.st_ino, sizeof(ino_t));
    std::memcpy(buffer + kHead, name.data(), name.size());
    return std::string_view(buffer, kHead + name.size());
}

bool PathCaseResolver::FindLoadAnswer(std::string_view key, std::string &answer) {
    // Called for its effect as well: it discards answers made before the engine's latest name
    // change, so the search below cannot return one of them.
    if (CurrentLoad() == 0)
        return false;
    const auto found = mLoadAnswers.find(key);
    if (found == mLoadAnswers.end())
        return false;
    answer = found->second;
    return true;
}

void PathCaseResolver::KeepLoadAnswer(std::string_view key, const std::string &answer) {
    // Kept only while the load that the key was made in is open, and as many as the load allows.
    if (mLoadDepth.load(std::memory_order_relaxed) == 0 || mLoadAnswers.size() >= kMaxLoadAnswers)
        return;
    mLoadAnswers.emplace(std::string(key), answer);
}

PathCaseResolver &PathCaseResolver::Instance() {
    static PathCaseResolver resolver;
    return resolver;
}

bool PathCaseResolver::ReadFolder(const std::string &folder, std::vector<FolderEntry> &entries) {
    return ReadEntries(folder, entries, true);
}

const PathCaseResolver::Listing *PathCaseResolver::CurrentListing(const std::string &folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // The path may have been a folder earlier, so its old listing is dropped.
        mListings.erase(folder);
        return nullptr;
    }
    Listing &listing = mListings[folder];
    const uint64_t load = CurrentLoad();
    if (Usable(listing, st, load))
        return &listing;

    std::vector<FolderEntry> entries;
    mListingsRead.fetch_add(1, std::memory_order_relaxed);
    if (!ReadEntries(folder, entries, false)) {
        // The subscript above may have just created this entry, so a failed read must not leave it
        // behind.
        mListings.erase(folder);
        return nullptr;
    }
    Refill(listing, st, load, entries);
    return &listing;
}

std::string PathCaseResolver::Match(const std::string &folder, const std::string &component) {
    const Listing *listing = CurrentListing(folder);
    if (!listing)
        return {};
    // The exact spelling comes first, so where "a.txt" and "A.TXT" both exist each finds itself.
    // The binary search relies on the byte order in which ReadEntries sorted the names.
    if (std::binary_search(listing->names.begin(), listing->names.end(), component))
        return component;
    char buffer[256];
    const std::string_view folded = FoldedInto(component, buffer);
    if (folded.empty())
        return {};
    auto found = listing->byFolded.find(folded);
    return found == listing->byFolded.end() ? std::string() : found->second;
}

std::string PathCaseResolver::Resolve(const std::string &path) {
    struct stat st;
    // A path that exists as written returns before the lock is taken. stat follows links, so a
    // dangling link goes on to the matching below.
    if (path.empty() || stat(path.c_str(), &st) == 0)
        return path;

    std::lock_guard<std::mutex> lock(mLock);
    const bool absolute = path[0] == '/';
    std::string result = absolute ? "/" : "";
    std::string folder = absolute ? "/" : ".";
    bool matching = true;
    size_t pos = absolute ? 1 : 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(pos, end - pos);
        if (!component.empty()) {
            if (matching && component != "." && component != "..") {
                std::string found = Match(folder, component);
                if (found.empty())
                    matching = false;
                else
                    component = std::move(found);
            }
            if (!result.empty() && result.back() != '/')
                result += '/';
            result += component;
            // The next lookup happens in the folder as spelled on disk. Once matching has failed
            // the value is no longer used, and the remaining components are only appended.
            folder = result;
        }
        pos = end + 1;
    }
    // result cannot be empty here: an absolute path starts it with "/", and a relative one has at
    // least one component.
    if (path.back() == '/' && result.back() != '/')
        result += '/';
    return result;
}
