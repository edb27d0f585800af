#pragma once
// The game's data were made on a case-insensitive file system, so names inside data files and
// scripts may differ in case from the files on disk. When a path does not exist as written, the
// resolver matches it against the disk component by component, folders too, and remembers the
// folder listings it read; a listing is read again when its folder has changed since, or when it
// was read too soon after a change to be trusted (one read during a load serves the rest of it).
// While a load is open (a room's), each name asked beneath a folder's descriptor is resolved once:
// the whole answer is kept, as a name only, until the load ends or the engine changes names on disk.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

struct FolderEntry {
    std::string name;
    bool isDirectory;
};

class PathCaseResolver {
public:
    static PathCaseResolver &Instance();

    // The path as it exists on disk. A path that exists as written comes back unchanged; otherwise
    // each component is matched without regard to case in its folder (an exact match wins, then the
    // first match in sorted order). Components from the first one that matches nothing on are kept
    // as written, so the parent folder of a file about to be created is still resolved.
    std::string Resolve(const std::string &path);

    // Every entry of a folder ("." and ".." included), sorted by name byte-wise so that search order
    // is stable. False when the folder cannot be read.
    static bool ReadFolder(const std::string &folder, std::vector<FolderEntry> &entries);

    // The same by descriptor, for folders of game data: names are looked up only in the folder the
    // descriptor holds (any descriptor of it, O_PATH too), never through a path, so a folder swapped
    // for a link after it was opened shows nothing outside. At most limit entries are read (then
    // truncated is set, when given); the sort is of those.
    static bool ReadFolderAt(int folder, std::vector<FolderEntry> &entries, size_t limit = SIZE_MAX,
                             bool *truncated = nullptr);
    // The name in the folder that leaf is on disk: leaf when it is there as written, else the first
    // entry in sorted order that matches without regard to case, else leaf.
    std::string MatchIn(int folder, const std::string &leaf);
    // The relative path beneath the folder open as root as it is on disk, as Resolve does: each
    // folder on the way is opened confined beneath root and read through its descriptor.
    std::string ResolveBeneath(int root, const std::string &relative);

    // Opens a load for its lifetime (loads may nest): while one is open, ResolveBeneath and MatchIn
    // answer a name asked again beneath the same folder (by device and inode) from the answer they
    // gave before, without reading or matching anything. Only the resolved name is kept, never a
    // descriptor or a path outside: every open of it is still confined by its caller. A folder
    // changed too recently for its listing to be trusted is read at most once a load while its
    // time stays the same: the listing serves the load's other names, and is not trusted after.
    // The answers and that trust are dropped when the outermost load ends, so changes made outside
    // between loads are seen.
    class LoadScope {
    public:
        LoadScope();
        ~LoadScope();
        LoadScope(const LoadScope &) = delete;
        LoadScope &operator=(const LoadScope &) = delete;
    };
    // The engine made, replaced, renamed or removed a file or folder: the load's answers, and the
    // listings it read, are forgotten. Takes no lock, so any thread may call it at any time.
    void NoteNamesChanged() { mNamesChanged.fetch_add(1, std::memory_order_relaxed); }
    // How many folder listings have been read for matching since the process began.
    uint64_t ListingsRead() const { return mListingsRead.load(std::memory_order_relaxed); }

    // A load keeps at most this many answers; names past them are resolved as without a load.
    static constexpr size_t kMaxLoadAnswers = 4096;

private:
    // Looked up by a key made on the stack, so a repeated name costs no allocation.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };
    struct Listing {
        timespec modified{};
        dev_t device = 0;
        ino_t inode = 0;
        bool trusted = false;
        uint64_t load = 0;              // the number of the load it was read in, 0 when read outside one
        std::vector<std::string> names; // sorted
        // Lower case -> the first name on disk.
        std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> byFolded;
    };
    struct FolderId {
        dev_t device;
        ino_t inode;
        bool operator==(const FolderId &other) const {
            return device == other.device && inode == other.inode;
        }
    };
    struct FolderIdHash {
        size_t operator()(const FolderId &id) const {
            return std::hash<uint64_t>()(static_cast<uint64_t>(id.inode) * 0x9E3779B97F4A7C15ull ^
                                         static_cast<uint64_t>(id.device));
        }
    };

    // The on-disk name in folder for component, or an empty string when there is none.
    std::string Match(const std::string &folder, const std::string &component);
    const Listing *CurrentListing(const std::string &folder);
    // The listing of the folder a descriptor holds, kept by its device and inode.
    const Listing *CurrentListingAt(int folder);
    std::string MatchLocked(int folder, const std::string &leaf);
    // The listing made anew from the folder's entries just read (sorted by name; their names are
    // moved out), its status then and the load it was read in.
    static void Refill(Listing &listing, const struct stat &status, uint64_t load,
                       std::vector<FolderEntry> &entries);
    // Whether listing still shows the folder whose status is given, for the load numbered load.
    static bool Usable(const Listing &listing, const struct stat &status, uint64_t load);
    // The number of the load open now, 0 when none; a change the engine noted since the load's
    // answers were begun forgets them and gives the load a new number. Lock held.
    uint64_t CurrentLoad();
    // The key of a name asked of kind ('B' ResolveBeneath, 'M' MatchIn) beneath folder: its device
    // and inode, then the name. Empty when no load is open, the folder is unknown or the name is too
    // long to keep (then nothing is kept).
    std::string_view LoadKey(char kind, int folder, const std::string &name, char (&buffer)[512]) const;
    // The load's answer for key, copied to answer; lock held.
    bool FindLoadAnswer(std::string_view key, std::string &answer);
    void KeepLoadAnswer(std::string_view key, const std::string &answer);
    std::string ResolveBeneathLocked(int root, const std::string &relative);

    std::mutex mLock;
    std::unordered_map<std::string, Listing> mListings;
    std::unordered_map<FolderId, Listing, FolderIdHash> mListingsAt;
    std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> mLoadAnswers;
    std::atomic<int> mLoadDepth{0};
    std::atomic<uint64_t> mNamesChanged{0};
    uint64_t mLoadAnswersAt = 0; // mNamesChanged when the load's answers were begun
    uint64_t mLoadNumber = 0;    // of the load open now, or of the last one
    std::atomic<uint64_t> mListingsRead{0};
};
