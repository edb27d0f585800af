#include "resource/DirectoryWin32.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/PathCaseResolver.h"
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
    struct stat info;
    if (stat(SystemPath(mPath.c_str()).c_str(), &info) == 0) {
        mDevice = info.st_dev;
        mInode = info.st_ino;
    }
    IndexChanged();
    if (scan)
        ScanSubdirectories();
}

void DirectoryWin32::ScanSubdirectories() {
    ChangeTo();
    std::string root = SystemPath(Root()->mPath.c_str());
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const String below = BelowRoot();
    for (String folder = FindFirstDirectory("*.*"); !folder.empty(); folder = FindNextDirectory("*.*")) {
        // A folder link back to this folder or one above it would make the tree endless.
        struct stat info;
        if (stat(SystemPath(folder.c_str()).c_str(), &info) == 0 && IsAncestorOrSelf(info.st_dev, info.st_ino))
            continue;
        // A folder link that leads out of the tree's folder is no part of the game's data.
        std::string relative(below + String(LeafName(String(folder.substr(0, folder.size() - 1)))));
        FixPathSeparatorsIn(relative);
        const ConfinedOpen::Result inside =
            ConfinedOpen::Open(root.c_str(), relative.c_str(), O_PATH | O_DIRECTORY);
        if (inside.Opened())
            close(inside.descriptor);
        if (inside.Refused()) {
            gFolderLog.Warning(
                "\"%s\" in \"%s\" leads out of its folder by a link; its files are not searched",
                relative.c_str(), root.c_str());
            continue;
        }
        DirectoryWin32 *child = new DirectoryWin32;
        child->mpParent = this;
        child->SetPath(folder, true);
        mChildren.push_back(child);
    }
    IndexChanged();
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
    if (PathCaseResolver::ReadFolder(folder, tree.listing))
        for (const FolderEntry &entry : tree.listing)
            if (!entry.isDirectory)
                tree.names.Add(entry.name, this, mOrderBegin);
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
    String pattern(mPath);
    pattern.append(fileName);
    if (fileName.find('*') == std::string_view::npos) {
        struct stat info;
        return StatPath(pattern.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    }
    Windows::WIN32_FIND_DATA entry;
    Windows::HANDLE search = Windows::FindFirstFile(pattern.c_str(), &entry);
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
    if (chdir(mSystemPath.c_str()) == 0)
        return true;
    // The folder may differ in case from the path as written.
    return errno == ENOENT && chdir(SystemPath(mSystemPath.c_str()).c_str()) == 0;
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

void DirectoryWin32::Copy(const String &source, const String &target) {
    // Both files lie beneath the tree's folder: the source is read and the target written confined.
    bool copied = false;
    if (StaysInside(target)) {
        FileWin32 *from = FileWin32::Open(Root()->mPath, BelowRoot() + source, FileInterface::kModeRead);
        FileWin32 *to = from ? FileWin32::Open(Root()->mPath, BelowRoot() + target, 1) : nullptr;
        if (to) {
            // The source is measured first: a read that ends early leaves the target as it was.
            const int64_t size = from->GetSize();
            int64_t total = 0;
            char chunk[8192];
            copied = size >= 0;
            for (int32_t got; copied && (got = from->Read(chunk, sizeof(chunk))) > 0; total += got)
                copied = to->Write(chunk, got) == got;
            copied = copied && total == size;
            if (!copied)
                to->Abandon();
            to->Close();
        }
        if (from)
            from->Close();
    }
    if (copied)
        return;
    if (ConsoleBase *console = FileSysBase::Console(ConsoleBase::kError))
        *console << "Failed to copy file: " << source << "\n";
}

bool DirectoryWin32::UnlinkBeneath(const String &name) {
    std::string relative = SystemPath((mPath + name).c_str());
    std::string root = SystemPath(Root()->mPath.c_str());
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (!ConfinedOpen::Beneath(relative, root, relative))
        return false;
    const int rootFolder = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFolder < 0)
        return false;
    std::string leaf;
    const ConfinedOpen::Result parent = ConfinedOpen::OpenParent(rootFolder, relative.c_str(), leaf);
    close(rootFolder);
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
    mSearch = Windows::FindFirstFile(pattern.c_str(), &mFindData);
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
    const std::string path = SystemPath((mPath + name).c_str());
    int32_t bits = 0;
    if (access(path.c_str(), W_OK) == 0)
        bits |= kAccessWrite;
    if (access(path.c_str(), R_OK) == 0)
        bits |= kAccessRead;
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
