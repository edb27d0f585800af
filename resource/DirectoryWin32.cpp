#include "resource/DirectoryWin32.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/FileSearch.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/PathCaseResolver.h"
#include "Shared/Elements/SparseCopy.h"
#include "Shared/WindowsCompat/FileHandles.h"
#include "core/ConsoleBase.h"
#include "resource/FileNameIndex.h"
#include "resource/FileSysBase.h"
#include "resource/FileWin32.h"
#include "resource/FolderWatch.h"
#include "resource/QVArchive.h"

namespace {

constexpr Windows::DWORD kAttributeHidden = 0x02;

bool gUseNameIndex = true;

// The descriptor a file handle holds (the handle is the descriptor's value).
int HandleDescriptor(Windows::HANDLE handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

// The author's diagnostics, beside the console.
constinit LogChannel gFolderLog("code", "FileSystem", LogChannel::kWarning);

const String kDot(".");
const String kDotDot("..");

// The text after the last '\', else after the last '/', else the whole name.
std::string_view LeafName(const String &name) {
    size_t at = name.rfind('\\');
    if (at == String::npos)
        at = name.rfind('/');
    return at == String::npos ? std::string_view(name) : std::string_view(name).substr(at + 1);
}

inline char Folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Equal without regard to case, '/' matching '\'.
bool SamePath(const String &a, const String &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] == '/' ? '\\' : Folded(a[i]);
        const char y = b[i] == '/' ? '\\' : Folded(b[i]);
        if (x != y)
            return false;
    }
    return true;
}

bool IsLowerCase(const String &text) {
    for (char c : text)
        if (c >= 'A' && c <= 'Z')
            return false;
    return true;
}

// A tree's folder as the lines that name it write it: a system path without a trailing '/'.
std::string RootText(const String &path) {
    std::string root = SystemPath(path.c_str());
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

} // namespace

// The names of a whole tree, with the watch that tells when they must be read again.
struct DirectoryWin32::TreeIndex {
    FileNameIndex names;
    std::vector<FolderEntry> listing; // scratch for reading folders
    uint64_t generation = 0;          // of the shared folder watch when the names were read
    bool stale = true;
    bool usable = true; // false when the tree holds a directory kind the index cannot read
};

DirectoryWin32::DirectoryWin32() : mSearch(Windows::INVALID_HANDLE_VALUE) {}

DirectoryWin32::DirectoryWin32(const String &path, bool scan) : DirectoryWin32() { SetPath(path, scan); }

DirectoryWin32::~DirectoryWin32() {
    CloseSearch();
    if (mRootFolder >= 0)
        close(mRootFolder);
    for (FileSys_Directory *child : mChildren)
        delete child;
    mChildren.clear();
}

void DirectoryWin32::UseNameIndex(bool use) { gUseNameIndex = use; }

void DirectoryWin32::SetPath(const String &path, bool scan) {
    mPath = FileSysBase::AbsolutePath(path);
    if (mPath.empty())
        mPath = path;
    if (mPath.empty() || mPath.back() != '\\')
        mPath += '\\';
    mSystemPath.assign(mPath.begin(), mPath.end());
    FixPathSeparatorsIn(mSystemPath);
    if (mRootFolder >= 0)
        close(mRootFolder);
    mRootFolder = -1;
    if (!mpParent)
        RootDescriptor();
    const int here = OpenHere(O_PATH);
    struct stat info;
    if (here >= 0 && fstat(here, &info) == 0) {
        mDevice = info.st_dev;
        mInode = info.st_ino;
    }
    if (here >= 0)
        close(here);
    IndexChanged();
    if (scan)
        ScanSubdirectories();
}

int DirectoryWin32::RootDescriptor() {
    // The tree's folder is the engine's own (the data folder, the user directory), trusted as it
    // is written and opened once; a subfolder is opened beneath it.
    DirectoryWin32 *root = Root();
    if (root->mRootFolder < 0)
        root->mRootFolder = open(RootText(root->mPath).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return root->mRootFolder;
}

std::string DirectoryWin32::SystemBelowRoot() {
    std::string below(BelowRoot().c_str());
    FixPathSeparatorsIn(below);
    while (!below.empty() && below.back() == '/')
        below.pop_back();
    return below;
}

int DirectoryWin32::OpenHere(int flags) {
    const int root = RootDescriptor();
    if (root < 0)
        return -1;
    const std::string below = SystemBelowRoot();
    const ConfinedOpen::Result opened =
        ConfinedOpen::Open(root, below.empty() ? "." : below.c_str(), flags | O_DIRECTORY);
    return opened.Opened() ? opened.descriptor : -1;
}

int DirectoryWin32::PatternBeneath(const String &pattern, std::string &relative) {
    // This tree first, then the other disk trees the engine searches.
    const String absolute = FileSysBase::AbsolutePath(pattern);
    auto beneath = [&](DirectoryWin32 &tree) {
        String folder = tree.Root()->mPath;
        if (absolute.size() <= folder.size() || !SamePath(String(absolute.substr(0, folder.size())), folder))
            return -1;
        relative.assign(absolute.begin() + static_cast<std::ptrdiff_t>(folder.size()), absolute.end());
        FixPathSeparatorsIn(relative);
        return tree.RootDescriptor();
    };
    const int here = beneath(*this);
    if (here >= 0 || !gpFileSys)
        return here;
    for (FileSys_Directory *directory = gpFileSys->mDirectories.mpHead; directory; directory = directory->mpNext)
        if (auto *tree = dynamic_cast<DirectoryWin32 *>(directory))
            if (const int found = beneath(*tree); found >= 0)
                return found;
    return -1;
}

// What a scan has read so far, and whether its bounds were met.
struct DirectoryWin32::ScanState {
    uint32_t entries = 0;
    bool warned = false;
    std::vector<FolderEntry> listing; // scratch, one folder at a time
};

void DirectoryWin32::ScanSubdirectories() {
    int depth = 0;
    for (const DirectoryWin32 *above = mpParent; above; above = above->mpParent)
        ++depth;
    ScanState scan;
    ScanBelow(scan, depth);
    IndexChanged();
}

void DirectoryWin32::ScanBelow(ScanState &scan, int depth) {
    const int here = OpenHere(O_RDONLY);
    if (here < 0)
        return;
    const std::string below = SystemBelowRoot();
    auto pastBounds = [&](const std::string &folder) {
        if (scan.warned)
            return;
        scan.warned = true;
        const std::string root = RootText(Root()->mPath);
        gFolderLog.Warning("\"%s\" in \"%s\" lies past the %d folders deep or %u entries a game's data may "
                           "hold; its files, and those of any folder past them, are not searched",
                           folder.c_str(), root.c_str(), kMaxScanDepth, static_cast<unsigned>(kMaxScanEntries));
    };
    bool truncated = false;
    const bool read = PathCaseResolver::ReadFolderAt(here, scan.listing, kMaxScanEntries - scan.entries, &truncated);
    close(here);
    if (!read)
        return;
    scan.entries += static_cast<uint32_t>(scan.listing.size());
    if (truncated)
        pastBounds(below.empty() ? std::string(".") : below);
    // The listing is scratch shared by the whole scan: this folder's subfolders are taken first.
    std::vector<std::string> folders;
    for (const FolderEntry &entry : scan.listing)
        if (entry.isDirectory && entry.name[0] != '.')
            folders.push_back(entry.name);
    const int root = RootDescriptor();
    for (const std::string &name : folders) {
        const std::string relative = below.empty() ? name : below + "/" + name;
        if (depth + 1 > kMaxScanDepth || scan.entries >= kMaxScanEntries) {
            pastBounds(relative);
            continue;
        }
        // A folder link that leads out of the tree's folder is no part of the game's data.
        const ConfinedOpen::Result inside = ConfinedOpen::Open(root, relative.c_str(), O_PATH | O_DIRECTORY);
        if (inside.Refused()) {
            gFolderLog.Warning(
                "\"%s\" in \"%s\" leads out of its folder by a link; its files are not searched",
                relative.c_str(), RootText(Root()->mPath).c_str());
            continue;
        }
        if (!inside.Opened())
            continue;
        struct stat info;
        const bool known = fstat(inside.descriptor, &info) == 0;
        close(inside.descriptor);
        // A folder link back to this folder or one above it would make the tree endless.
        if (!known || IsAncestorOrSelf(info.st_dev, info.st_ino))
            continue;
        DirectoryWin32 *child = new DirectoryWin32;
        child->mpParent = this;
        child->mPath = mPath + String(name.c_str()) + '\\';
        child->mSystemPath.assign(child->mPath.begin(), child->mPath.end());
        FixPathSeparatorsIn(child->mSystemPath);
        child->mDevice = info.st_dev;
        child->mInode = info.st_ino;
        mChildren.push_back(child);
        child->ScanBelow(scan, depth + 1);
    }
}

bool DirectoryWin32::IsAncestorOrSelf(dev_t device, ino_t inode) const {
    for (const DirectoryWin32 *directory = this; directory; directory = directory->mpParent)
        if (directory->mDevice == device && directory->mInode == inode)
            return true;
    return false;
}

void DirectoryWin32::AddChild(FileSys_Directory *child) {
    if (!child)
        return;
    if (auto *folder = dynamic_cast<DirectoryWin32 *>(child))
        folder->mpParent = this;
    mChildren.push_back(child);
    IndexChanged();
}

DirectoryWin32 *DirectoryWin32::Root() {
    DirectoryWin32 *root = this;
    while (root->mpParent)
        root = root->mpParent;
    return root;
}

void DirectoryWin32::IndexChanged() {
    DirectoryWin32 *root = Root();
    if (root->mpTreeIndex)
        root->mpTreeIndex->stale = true;
}

String DirectoryWin32::GetPath() { return mPath; }

FileSys_Directory *DirectoryWin32::FindDirectory(const String &path) {
    String full(path);
    if (gpFileSys && gpFileSys->mpHomeDirectory)
        gpFileSys->mpHomeDirectory->MakeFullPath(full);
    if (SamePath(full, mPath))
        return this;
    for (FileSys_Directory *child : mChildren)
        if (FileSys_Directory *found = child->FindDirectory(path))
            return found;
    return nullptr;
}

FileSys_Directory *DirectoryWin32::FindFileDirectory(const String &name) {
    const std::string_view fileName = LeafName(name);
    if (fileName.empty())
        return nullptr;
    FileSys_Directory *holder;
    DirectoryWin32 *root = Root();
    if (fileName.find('*') == std::string_view::npos && root->PrepareIndex())
        holder = root->mpTreeIndex->names.Find(fileName, mOrderBegin, mOrderEnd);
    else
        holder = SearchTree(name, fileName);
    // A file found below this folder makes its holder the working directory.
    if (holder && holder != this && gpFileSys)
        gpFileSys->SetWorkingDirectory(holder);
    return holder;
}

bool DirectoryWin32::PrepareIndex() {
    if (!gUseNameIndex)
        return false;
    if (!mpTreeIndex)
        mpTreeIndex = std::make_unique<TreeIndex>();
    TreeIndex &tree = *mpTreeIndex;
    FolderWatch &watch = FolderWatch::Shared();
    const uint64_t generation = watch.Generation();
    if (!watch.IsWorking())
        return false;
    if (tree.stale || generation != tree.generation) {
        // Folders are watched before they are read, so nothing that changes afterwards is missed.
        tree.stale = false;
        tree.generation = generation;
        tree.usable = true;
        tree.names.Clear();
        uint32_t order = 0;
        CollectNames(tree, order);
    }
    return tree.usable && watch.IsWorking();
}

void DirectoryWin32::CollectNames(TreeIndex &tree, uint32_t &order) {
    mOrderBegin = order++;
    const std::string folder = SystemPath(mSystemPath.c_str());
    FolderWatch::Shared().Watch(folder);
    const int here = OpenHere(O_RDONLY);
    if (here >= 0 && PathCaseResolver::ReadFolderAt(here, tree.listing, FileSearch::kMaxEntries))
        for (const FolderEntry &entry : tree.listing)
            if (!entry.isDirectory)
                tree.names.Add(entry.name, this, mOrderBegin);
    if (here >= 0)
        close(here);
    for (FileSys_Directory *child : mChildren) {
        if (auto *subfolder = dynamic_cast<DirectoryWin32 *>(child)) {
            subfolder->CollectNames(tree, order);
        } else if (auto *archive = dynamic_cast<QVArchive *>(child)) {
            const uint32_t archiveOrder = order++;
            // Queries are lower-cased, so a stored name with capitals is never found.
            for (const auto &file : archive->mFiles)
                if (IsLowerCase(file.first))
                    tree.names.Add(file.first, archive, archiveOrder);
        } else {
            tree.usable = false;
        }
    }
    mOrderEnd = order;
}

FileSys_Directory *DirectoryWin32::SearchTree(const String &name, std::string_view fileName) {
    if (HoldsFile(fileName))
        return this;
    for (FileSys_Directory *child : mChildren) {
        auto *subfolder = dynamic_cast<DirectoryWin32 *>(child);
        FileSys_Directory *holder = subfolder ? subfolder->SearchTree(name, fileName) : child->FindFileDirectory(name);
        if (holder)
            return holder;
    }
    return nullptr;
}

bool DirectoryWin32::HoldsFile(std::string_view fileName) {
    if (fileName.find('*') == std::string_view::npos) {
        // Looked up in this folder through its descriptor; a link is a file when it opens as one
        // confined beneath the tree's folder.
        const int here = OpenHere(O_PATH);
        if (here < 0)
            return false;
        const std::string leaf = PathCaseResolver::Instance().MatchIn(here, std::string(fileName));
        struct stat info;
        bool found = fstatat(here, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
        close(here);
        if (found && S_ISLNK(info.st_mode)) {
            const std::string below = SystemBelowRoot();
            const ConfinedOpen::Result file =
                ConfinedOpen::Open(RootDescriptor(), (below.empty() ? leaf : below + "/" + leaf).c_str(), O_PATH);
            found = file.Opened();
            if (found)
                close(file.descriptor);
        }
        return found;
    }
    std::string pattern = SystemBelowRoot();
    if (!pattern.empty())
        pattern += '/';
    pattern.append(fileName);
    Windows::WIN32_FIND_DATA entry;
    Windows::HANDLE search = Windows::FindFirstFileBeneath(RootDescriptor(), pattern.c_str(), &entry);
    if (search == Windows::INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do
        found = !(entry.dwFileAttributes & Windows::FILE_ATTRIBUTE_DIRECTORY) && kDot != entry.cFileName &&
                kDotDot != entry.cFileName;
    while (!found && Windows::FindNextFile(search, &entry));
    Windows::FindClose(search);
    return found;
}

bool DirectoryWin32::CompleteName(String &name) {
    FileSys_Directory *holder = FindFileDirectory(name);
    if (!holder)
        return false;
    name = holder->GetPath() + name;
    return true;
}

bool DirectoryWin32::ChangeTo() {
    // Through the folder's descriptor, opened confined beneath its tree's folder: a searched folder
    // swapped for a link never makes a working folder outside.
    const int here = OpenHere(O_RDONLY);
    if (here < 0)
        return false;
    const bool changed = fchdir(here) == 0;
    close(here);
    return changed;
}

FileInterface *DirectoryWin32::OpenFile(const String &name, int32_t mode) {
    FileSys_Directory *holder = FindFileDirectory(name);
    if (!holder)
        return nullptr;
    if (holder != this)
        return holder->OpenFile(name, mode);
    if (mode != FileInterface::kModeRead && !StaysInside(name))
        return nullptr;
    return FileWin32::Open(Root()->mPath, BelowRoot() + name, mode);
}

bool DirectoryWin32::StaysInside(const String &name) const {
    return FileSysBase::IsInside(mPath + name, mPath) || ConfinedOpen::UnconfinedForTests();
}

String DirectoryWin32::BelowRoot() {
    const String &root = Root()->mPath;
    if (mPath.size() >= root.size() && SamePath(String(mPath.substr(0, root.size())), root))
        return String(mPath.substr(root.size()));
    return String();
}

void DirectoryWin32::Copy(const String &source, const String &target, SparseCopy::GoOn goOn, void *context) {
    // Both files lie beneath the tree's folder: the source is read and the target written confined.
    SparseCopy::Result copied = SparseCopy::Result::kFailed;
    if (StaysInside(target)) {
        FileWin32 *from = FileWin32::Open(Root()->mPath, BelowRoot() + source, FileInterface::kModeRead);
        FileWin32 *to = from ? FileWin32::Open(Root()->mPath, BelowRoot() + target, 1) : nullptr;
        if (to) {
            // The source is measured first: a read that ends early, or a copy stopped, leaves the
            // target as it was (the written temporary is removed).
            const int64_t size = from->GetSize();
            if (size >= 0)
                copied = SparseCopy::Copy(HandleDescriptor(from->mHandle), HandleDescriptor(to->mHandle), size,
                                          goOn, context);
            if (copied != SparseCopy::Result::kCopied)
                to->Abandon(copied == SparseCopy::Result::kStopped);
            to->Close();
        }
        if (from)
            from->Close();
    }
    // A copy its caller stopped is no failure to report.
    if (copied != SparseCopy::Result::kFailed)
        return;
    if (ConsoleBase *console = FileSysBase::Console(ConsoleBase::kError))
        *console << "Failed to copy file: " << source << "\n";
}

bool DirectoryWin32::UnlinkBeneath(const String &name) {
    const int root = RootDescriptor();
    if (root < 0)
        return false;
    std::string relative(BelowRoot() + name);
    FixPathSeparatorsIn(relative);
    relative = PathCaseResolver::Instance().ResolveBeneath(root, relative);
    std::string leaf;
    const ConfinedOpen::Result parent = ConfinedOpen::OpenParent(root, relative.c_str(), leaf);
    if (!parent.Opened())
        return false;
    // A link is removed itself, never what it names.
    const bool removed = unlinkat(parent.descriptor, leaf.c_str(), 0) == 0;
    close(parent.descriptor);
    if (removed)
        Windows::NoteFilesChanged();
    return removed;
}

void DirectoryWin32::Delete(const String &name) {
    if (StaysInside(name) && UnlinkBeneath(name))
        return;
    if (ConsoleBase *console = FileSysBase::Console(ConsoleBase::kError))
        *console << "Unable to delete file: " << mPath << name << "\n";
}

void DirectoryWin32::CloseSearch() {
    if (mSearch != Windows::INVALID_HANDLE_VALUE)
        Windows::FindClose(mSearch);
    mSearch = Windows::INVALID_HANDLE_VALUE;
}

String DirectoryWin32::StartSearch(const String &pattern, bool folders) {
    CloseSearch();
    // Every result names its folder as the pattern does.
    size_t slash = pattern.find_last_of("\\/");
    mSearchPrefix = slash == String::npos ? String() : String(pattern.substr(0, slash + 1));
    // The pattern is listed confined beneath the disk tree it lies in, through that tree's
    // descriptor; one that lies in none of the engine's trees lists nothing.
    std::string relative;
    const int root = PatternBeneath(pattern, relative);
    if (root < 0)
        return String();
    mSearch = Windows::FindFirstFileBeneath(root, relative.c_str(), &mFindData);
    if (mSearch == Windows::INVALID_HANDLE_VALUE)
        return String();
    return NextEntry(folders, false);
}

String DirectoryWin32::NextEntry(bool folders, bool advance) {
    if (mSearch == Windows::INVALID_HANDLE_VALUE)
        return String();
    for (;; advance = true) {
        if (advance && !Windows::FindNextFile(mSearch, &mFindData)) {
            CloseSearch();
            return String();
        }
        if (kDot == mFindData.cFileName || kDotDot == mFindData.cFileName)
            continue;
        const bool isFolder = mFindData.dwFileAttributes & Windows::FILE_ATTRIBUTE_DIRECTORY;
        if (folders != isFolder || (folders && (mFindData.dwFileAttributes & kAttributeHidden)))
            continue;
        String result = mSearchPrefix + mFindData.cFileName;
        if (folders)
            result += '\\';
        return result;
    }
}

String DirectoryWin32::FindFirstDirectory(const String &mask) { return StartSearch(mPath + mask, true); }

String DirectoryWin32::FindNextDirectory(const String &) { return NextEntry(true, true); }

String DirectoryWin32::FindFirstFile(const String &mask) {
    return StartSearch(String::HasPathSeparator(mask) ? mask : String(mPath + mask), false);
}

String DirectoryWin32::FindNextFile(const String &) { return NextEntry(false, true); }

int32_t DirectoryWin32::GetFileAccess(const String &name) {
    // The file is found confined beneath the tree's folder, and asked of through its descriptor.
    if (!StaysInside(name))
        return 0;
    std::string relative(BelowRoot() + name);
    FixPathSeparatorsIn(relative);
    const ConfinedOpen::Result file = ConfinedOpen::OpenResolvingCase(RootText(Root()->mPath), relative, O_PATH);
    if (!file.Opened())
        return 0;
    char self[32];
    std::snprintf(self, sizeof(self), "/proc/self/fd/%d", file.descriptor);
    int32_t bits = 0;
    if (access(self, W_OK) == 0)
        bits |= kAccessWrite;
    if (access(self, R_OK) == 0)
        bits |= kAccessRead;
    close(file.descriptor);
    return bits;
}

int32_t DirectoryWin32::SetFileAccess(const String &name, int32_t bits) {
    if (!StaysInside(name))
        return 0;
    // The file is opened confined and changed through its descriptor: a link leading out changes
    // nothing outside.
    std::string root = SystemPath(Root()->mPath.c_str());
    std::string relative(BelowRoot() + name);
    FixPathSeparatorsIn(relative);
    ConfinedOpen::Result file = ConfinedOpen::OpenResolvingCase(root, relative, O_RDONLY);
    if (!file.Opened() && file.error == EACCES && !file.Refused())
        file = ConfinedOpen::OpenResolvingCase(root, relative, O_WRONLY);
    if (!file.Opened())
        return 0;
    struct stat info;
    int32_t changed = 0;
    if (fstat(file.descriptor, &info) == 0) {
        // Bit 1 decides whether the file may be written; bit 2 makes it readable and is never taken
        // away, so a file made writable stays readable.
        mode_t mode = info.st_mode & 07777;
        if (bits & kAccessWrite)
            mode |= S_IWUSR;
        else
            mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
        if (bits & kAccessRead)
            mode |= S_IRUSR;
        changed = fchmod(file.descriptor, mode) == 0 ? 1 : 0;
    }
    close(file.descriptor);
    return changed;
}

void DirectoryWin32::MakeFullPath(String &name) {
    if (name.empty() || name[0] != '.')
        return;
    if (name.size() >= 2 && name[1] == '\\')
        name.erase(0, 2);
    name.insert(0, mPath);
}

void DirectoryWin32::GetFileNames(Set<String> &names) {
    for (String file = FindFirstFile("*.*"); !file.empty(); file = FindNextFile("*.*"))
        names.insert(file);
    for (FileSys_Directory *child : mChildren)
        child->GetFileNames(names);
}

void DirectoryWin32::Refresh() {
    ChangeTo();
    for (FileSys_Directory *child : mChildren)
        child->Refresh();
    for (String path = FindFirstFile("*.qvarch"); !path.empty(); path = FindNextFile("*.qvarch")) {
        QVArchive *archive = new QVArchive;
        archive->Open(path);
        AddChild(archive);
    }
}
