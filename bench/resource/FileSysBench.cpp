// Name resolution over a tree of 5,000 files (4,500 loose files in 60 folders, 500 in a 50 MB
// archive), and reading every file of that archive through the file system against reading the
// same bytes with plain file calls. The tree is made once per process in a temporary folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "resource/DirectoryWin32.h"
#include "meta/FileInterface.h"
#include "resource/FileSysBase.h"
#include "bench/Report.h"

namespace fs = std::filesystem;

namespace {

// The loose files add up to 150 + 29 × (100 + 50) = 4,500, and the folders to 29 × 2 plus "user"
// and "prog" = 60.
constexpr int kUserFiles = 150;
constexpr int kFolders = 29;          // each with a subfolder
constexpr int kFilesPerFolder = 100;  // and half as many in its subfolder
constexpr int kArchiveFiles = 500;
constexpr int kArchiveFileSize = 100000; // 50 MB of data
constexpr int kLookups = 10000;
// Both ways of reading ask for blocks of this size, so neither gains from larger requests. A
// 100,000-byte file takes one full block and one of 34,464 bytes.
constexpr size_t kReadBlock = 65536;

// Formats without a second conversion ignore b. The result is cut at 63 characters, which the
// short names here stay well below: "f%d_%d.prop" with 3 and 12 gives "f3_12.prop".
std::string Name(const char *format, int a, int b = 0) {
    char name[64];
    std::snprintf(name, sizeof(name), format, a, b);
    return name;
}

// Appends the value as four bytes, lowest first, whatever the byte order of the machine: 100,000
// (0x186A0) becomes A0 86 01 00.
void PutNumber(std::string &bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
}

// Owns both the files on disk and the engine objects that look at them. The constructor writes
// every file before it creates the directories, and the destructor releases the directories before
// it deletes the files.
struct Tree {
    fs::path root;
    fs::path archivePath;
    std::vector<std::string> names;       // every file name of the tree
    std::vector<String> lookups;          // names to resolve, in a fixed random order
    struct Entry {
        String name;
        // Here start counts from the beginning of the archive file, ready for lseek, while the
        // offsets in the archive's own header count from the start of its data.
        uint32_t start, size;
    };
    std::vector<Entry> entries;           // the archive's files
    FileSysBase fileSys;
    std::unique_ptr<DirectoryWin32> user;
    std::unique_ptr<DirectoryWin32> prog;

    Tree() {
        root = fs::temp_directory_path() / Name("fsbench_%d", getpid());
        const fs::path userDir = root / "user";
        const fs::path progDir = root / "prog";
        fs::create_directories(userDir);
        const std::string payload(64, 'x');
        // Records the bare name without its folder, since lookups go by name alone. The prefixes
        // and numbers keep names distinct across the tree, so each has one right answer. The
        // folder must exist already, because an ofstream does not create it.
        auto put = [&](const fs::path &folder, const std::string &name) {
            std::ofstream(folder / name, std::ios::binary) << payload;
            names.push_back(name);
        };
        for (int i = 0; i < kUserFiles; ++i)
            put(userDir, Name("user_%d.prop", i));
        for (int f = 0; f < kFolders; ++f) {
            const fs::path folder = progDir / Name("Folder%d", f);
            const fs::path sub = folder / "Sub";
            fs::create_directories(sub);
            for (int i = 0; i < kFilesPerFolder; ++i)
                put(folder, Name("f%d_%d.prop", f, i));
            for (int i = 0; i < kFilesPerFolder / 2; ++i)
                put(sub, Name("s%d_%d.d3dtx", f, i));
        }

        // The archive, written byte by byte: no folders, 500 files of 100,000 bytes.
        std::string header;
        PutNumber(header, 0);
        PutNumber(header, kArchiveFiles);
        std::vector<std::string> archived;
        for (int i = 0; i < kArchiveFiles; ++i) {
            archived.push_back(Name("anim_%d.anm", i));
            // An entry is the name's length, its characters without a terminator, a zero, the
            // offset within the data and the size.
            PutNumber(header, static_cast<uint32_t>(archived.back().size()));
            header += archived.back();
            PutNumber(header, 0);
            PutNumber(header, static_cast<uint32_t>(i) * kArchiveFileSize);
            PutNumber(header, kArchiveFileSize);
        }
        // The 8 covers the two numbers still to be appended, this one included. With these names
        // the header comes to 8 + 500 × 16 + 5,890 + 8 = 13,906 bytes, and the first file begins
        // there.
        const uint32_t dataStart = static_cast<uint32_t>(header.size() + 8);
        PutNumber(header, dataStart);
        PutNumber(header, static_cast<uint32_t>(kArchiveFiles) * kArchiveFileSize);
        archivePath = progDir / "Folder7" / "data.qvarch";
        std::ofstream out(archivePath, std::ios::binary);
        out << header;
        std::string block(kArchiveFileSize, '\0');
        for (int i = 0; i < kArchiveFiles; ++i) {
            // Shifts the pattern by one for each file, so neighbouring files differ; the values
            // wrap every 256 bytes.
            for (size_t b = 0; b < block.size(); ++b)
                block[b] = static_cast<char>(i + b);
            out << block;
            entries.push_back({archived[static_cast<size_t>(i)].c_str(),
                               dataStart + static_cast<uint32_t>(i) * kArchiveFileSize, kArchiveFileSize});
            names.push_back(archived[static_cast<size_t>(i)]);
        }
        // Flushes the stream's buffer, so the archive is complete on disk before a directory
        // object is created over it.
        out.close();

        // The fixed seed gives the same sequence in every run. 10,000 draws from 5,000 names must
        // repeat some, and they mix loose and archived files.
        std::mt19937 random(7);
        for (int i = 0; i < kLookups; ++i)
            lookups.emplace_back(names[random() % names.size()].c_str());

        // Set up as the engine does: the user directory, then the program directory as home.
        user = std::make_unique<DirectoryWin32>(String((userDir.string() + "/").c_str()), true);
        // The file system is handed a plain pointer; the unique_ptr members keep ownership, so
        // they must stay set for as long as names are resolved.
        fileSys.AddDirectory(user.get());
        prog = std::make_unique<DirectoryWin32>(String((progDir.string() + "/").c_str()), true);
        fileSys.AddDirectory(prog.get());
        fileSys.SetHomeDirectory(prog.get());
        prog->Refresh();
    }

    ~Tree() {
        prog.reset();
        user.reset();
        std::error_code ignored;
        // Moves the working directory out of the tree before it is deleted. The error_code forms
        // keep a failure here from throwing out of the destructor.
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(root, ignored);
    }
};

// Built on the first call and destroyed at exit. The benchmarks call it ahead of their timed
// loops, so writing the tree is not measured.
Tree &TheTree() {
    static Tree tree;
    return tree;
}

// Runs the same lookups with the name index on or off. The switch is static and shared by all
// directories, so it is set back to true afterwards for the benchmarks that follow.
void Resolve(benchmark::State &state, bool indexed) {
    Tree &tree = TheTree();
    DirectoryWin32::UseNameIndex(indexed);
    size_t found = 0;
    for (auto _ : state) {
        for (const String &name : tree.lookups)
            found += tree.fileSys.FindFileDirectory(name) != nullptr;
    }
    DirectoryWin32::UseNameIndex(true);
    // One miss in any iteration makes the totals differ: three iterations must find 30,000 names.
    if (found != static_cast<size_t>(state.iterations()) * tree.lookups.size())
        state.SkipWithError("a name was not found");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}

void BM_ResolveNames_Indexed(benchmark::State &state) { Resolve(state, true); }
void BM_ResolveNames_FolderWalk(benchmark::State &state) { Resolve(state, false); }

// Does not set the index switch itself, but relies on Resolve having left it on.
void BM_ResolveFileName_Indexed(benchmark::State &state) {
    Tree &tree = TheTree();
    for (auto _ : state) {
        for (const String &name : tree.lookups) {
            // A fresh copy per call keeps the shared list unchanged whatever the call does to its
            // argument; the cost of copying is part of the figure.
            String path(name);
            benchmark::DoNotOptimize(tree.fileSys.ResolveFileName(path));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}

// Answers the bytes read, or -1 when a file does not open. No plain total can equal -1, so
// BM_ReadArchive then reports an error.
int64_t ReadThroughFileSys(Tree &tree, std::vector<char> &buffer) {
    int64_t total = 0;
    for (const Tree::Entry &entry : tree.entries) {
        FileInterface *file = tree.fileSys.OpenFile(entry.name, FileInterface::kModeRead);
        if (!file)
            return -1;
        for (int32_t got; (got = file->Read(buffer.data(), kReadBlock)) > 0;)
            total += got;
        file->Close();
    }
    return total;
}

// The same bytes with plain calls: one descriptor, a seek and reads per file.
int64_t ReadWithPlainCalls(Tree &tree, std::vector<char> &buffer) {
    int64_t total = 0;
    const int descriptor = open(tree.archivePath.c_str(), O_RDONLY);
    for (const Tree::Entry &entry : tree.entries) {
        lseek(descriptor, entry.start, SEEK_SET);
        for (uint32_t left = entry.size; left > 0;) {
            // The files lie back to back, so the request is capped at what is left; otherwise the
            // last read would run on into the next file.
            const ssize_t got = read(descriptor, buffer.data(), std::min<size_t>(left, kReadBlock));
            // Leaves on an error or an early end of file; subtracting a result of -1 would raise
            // the unsigned count, and a zero would loop forever.
            if (got <= 0)
                break;
            left -= static_cast<uint32_t>(got);
            total += got;
        }
    }
    close(descriptor);
    return total;
}

// Milliseconds for every file of the archive, through the file system and with plain calls.
void BM_ReadArchive(benchmark::State &state) {
    Tree &tree = TheTree();
    std::vector<char> buffer(kReadBlock);
    using Clock = bench::ThreadClock;
    double engine = 0.0, plain = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const int64_t through = ReadThroughFileSys(tree, buffer);
        const Clock::time_point t1 = Clock::now();
        const int64_t plainly = ReadWithPlainCalls(tree, buffer);
        const Clock::time_point t2 = Clock::now();
        // Compares byte counts, not contents: both should come to 50,000,000.
        if (through != plainly)
            state.SkipWithError("the file system read other bytes");
        engine += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    // Dividing seconds by thousands of iterations gives milliseconds per iteration: 0.2 s over 10
    // iterations is 0.2 / 0.01 = 20 ms.
    const double n = static_cast<double>(state.iterations()) / 1e3;
    bench::Report(state, "ms per 50 MB", engine / n, {{"plain read calls", plain / n}});
}

} // namespace

BENCHMARK(BM_ResolveNames_Indexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveNames_FolderWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveFileName_Indexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadArchive)->Unit(benchmark::kMillisecond);
