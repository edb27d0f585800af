#pragma once
// The file names of a directory tree, each with the directories that hold it in search order, so
// that finding a file is one hash lookup instead of a walk over every folder. Names compare
// without regard to ASCII case. Directories are numbered in search order (pre-order); a subtree
// covers a contiguous range of numbers.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FileSys_Directory;

class FileNameIndex {
public:
    void Clear();
    // Records that directory number `order` holds the file; calls come in ascending order.
    void Add(std::string_view fileName, FileSys_Directory *holder, uint32_t order);
    // The first holder of the file whose number lies in [begin, end); null when none does.
    FileSys_Directory *Find(std::string_view fileName, uint32_t begin, uint32_t end) const;
    size_t NameCount() const { return mNames.size(); }

private:
    struct FoldedHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    struct Holder {
        FileSys_Directory *directory;
        uint32_t order;
        int32_t next; // the next holder of the same name, -1 at the end
    };
    struct Chain {
        int32_t first;
        int32_t last;
    };

    std::unordered_map<std::string, Chain, FoldedHash, FoldedEqual> mNames;
    std::vector<Holder> mHolders;
};
