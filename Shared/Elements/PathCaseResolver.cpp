#include "Shared/Elements/PathCaseResolver.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// A listing read within this many seconds of its folder's last change is not trusted next time:
// file times are wall-clock and coarse, so a change in the same tick would leave the time unchanged.
constexpr time_t kSettleSeconds = 2;

std::string Folded(const std::string &text) {
    std::string folded(text);
    for (char &c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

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

} // namespace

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
        mListings.erase(folder);
        return nullptr;
    }
    Listing &listing = mListings[folder];
    if (listing.trusted && listing.device == st.st_dev && listing.inode == st.st_ino &&
        listing.modified.tv_sec == st.st_mtim.tv_sec && listing.modified.tv_nsec == st.st_mtim.tv_nsec)
        return &listing;

    std::vector<FolderEntry> entries;
    if (!ReadEntries(folder, entries, false)) {
        mListings.erase(folder);
        return nullptr;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now); // compared with file times, which are wall-clock
    listing.modified = st.st_mtim;
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.trusted = st.st_mtim.tv_sec + kSettleSeconds < now.tv_sec;
    listing.names.clear();
    listing.byFolded.clear();
    for (FolderEntry &entry : entries) {
        listing.byFolded.emplace(Folded(entry.name), entry.name); // sorted: the first match stays
        listing.names.push_back(std::move(entry.name));
    }
    return &listing;
}

std::string PathCaseResolver::Match(const std::string &folder, const std::string &component) {
    const Listing *listing = CurrentListing(folder);
    if (!listing)
        return {};
    if (std::binary_search(listing->names.begin(), listing->names.end(), component))
        return component;
    auto found = listing->byFolded.find(Folded(component));
    return found == listing->byFolded.end() ? std::string() : found->second;
}

std::string PathCaseResolver::Resolve(const std::string &path) {
    struct stat st;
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
            folder = result;
        }
        pos = end + 1;
    }
    if (path.back() == '/' && result.back() != '/')
        result += '/';
    return result;
}
