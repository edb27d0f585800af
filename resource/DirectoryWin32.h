#pragma once
// A disk folder of the file system, with one child per subfolder (made when the folder is set
// up) followed by one per resource archive found in it (added by Refresh). The children are owned.
// File lookups in a tree are answered from a name index kept at the tree's root and refreshed
// when a folder of the tree changes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "Shared/WindowsCompat/FindFile.h"
#include "core/List.h"
#include "resource/FileSys_Directory.h"

class DirectoryWin32 : public FileSys_Directory {
public:
    DirectoryWin32();
    DirectoryWin32(const String &path, bool scan);
    ~DirectoryWin32() override;

    // A relative path is taken from the current folder now, since lookups change that folder.
    void SetPath(const String &path, bool scan);
    // Builds the whole subfolder tree, depth-first, in the order the folder listing gives.
    void ScanSubdirectories();
    void AddChild(FileSys_Directory *child);
    const List<FileSys_Directory *> &GetChildren() const { return mChildren; }

    String GetPath() override;
    FileSys_Directory *FindDirectory(const String &path) override;
    FileSys_Directory *FindFileDirectory(const String &name) override;
    bool CompleteName(String &name) override;
    bool ChangeTo() override;
    FileInterface *OpenFile(const String &name, int32_t mode) override;
    void Copy(const String &source, const String &target, SparseCopy::GoOn goOn = nullptr,
              void *context = nullptr) override;
    void Delete(const String &name) override;
    String FindFirstDirectory(const String &mask) override;
    String FindNextDirectory(const String &mask) override;
    String FindFirstFile(const String &mask) override;
    String FindNextFile(const String &mask) override;
    int32_t GetFileAccess(const String &name) override;
    int32_t SetFileAccess(const String &name, int32_t bits) override;
    void MakeFullPath(String &name) override;
    void GetFileNames(Set<String> &names) override;
    void Refresh() override;

    // Test seam: false makes lookups walk the folders instead of using the name index.
    static void UseNameIndex(bool use);

    // The scan of a tree stops at these: a folder deeper, or met once the tree's listings hold this
    // many entries, is not searched (one WARNING names the first). Far beyond any game's data.
    static constexpr int kMaxScanDepth = 32;
    static constexpr uint32_t kMaxScanEntries = 300000;

private:
    struct TreeIndex;
    struct ScanState;

    // Builds the subfolder tree below this folder within the scan's bounds.
    void ScanBelow(ScanState &scan, int depth);
    // The tree's folder, opened once (O_PATH); every look-up and listing beneath it is confined
    // beneath this descriptor. -1 when it cannot be opened.
    int RootDescriptor();
    // This folder opened confined beneath the tree's folder with flags (O_DIRECTORY added); the
    // caller closes it. -1 when it cannot be opened or leads out.
    int OpenHere(int flags);
    // This folder's path below the tree's folder in system form ('/' separators, no trailing one).
    std::string SystemBelowRoot();
    // Where a search pattern (an engine path) lies beneath one of the engine's disk trees: that
    // tree's folder descriptor, and the pattern relative to it; -1 when it lies in none.
    int PatternBeneath(const String &pattern, std::string &relative);

    DirectoryWin32 *Root();
    void IndexChanged();
    bool PrepareIndex();
    void CollectNames(TreeIndex &tree, uint32_t &order);
    FileSys_Directory *SearchTree(const String &name, std::string_view fileName);
    bool HoldsFile(std::string_view fileName);
    bool IsAncestorOrSelf(dev_t device, ino_t inode) const;
    // Names that are used to write stay inside this folder.
    bool StaysInside(const String &name) const;
    // This folder's path below its tree's folder (empty for that folder), which confines its files.
    String BelowRoot();
    // Removes the file confined beneath the tree's folder.
    bool UnlinkBeneath(const String &name);
    String StartSearch(const String &pattern, bool folders);
    String NextEntry(bool folders, bool advance);
    void CloseSearch();

    List<FileSys_Directory *> mChildren;
    String mPath;
    std::string mSystemPath; // the path with '/' separators
    dev_t mDevice = 0;
    ino_t mInode = 0;
    Windows::HANDLE mSearch;
    Windows::WIN32_FIND_DATA mFindData{};
    String mSearchPrefix; // put in front of every name the running search returns
    DirectoryWin32 *mpParent = nullptr;
    uint32_t mOrderBegin = 0; // this folder's number in search order
    uint32_t mOrderEnd = 0;   // one past the last number of its subtree
    std::unique_ptr<TreeIndex> mpTreeIndex; // at a root only
    int mRootFolder = -1;                   // at a root only: see RootDescriptor
};
