#include "resource/QVArchive.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/PathCaseResolver.h"
#include "Shared/WindowsCompat/FileHandles.h"
#include "Shared/WindowsCompat/StdioFiles.h"
#include "core/ConsoleBase.h"
#include "meta/MetaDiskFile.h"
#include "meta/MetaFileSystem.h"
#include "resource/FileSysBase.h"
#include "resource/FileWin32.h"
#include "resource/QVArchive_File.h"

namespace {

// The archive file, opened confined beneath the folder that holds it: an archive that is a link
// leading out of its data folder, or a FIFO, is not read.
FILE *OpenArchiveFile(const String &path) {
    std::string text(path.begin(), path.end());
    FixPathSeparatorsIn(text);
    const size_t slash = text.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : text.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? text : text.substr(slash + 1);
    return ConfinedOpen::Stream(ConfinedOpen::OpenResolvingCase(folder, leaf, O_RDONLY), "rb");
}

// The writer's files are made, read, renamed and removed through the descriptor of the folder that
// holds them, opened once: a folder swapped for a link while the archive is written leads nowhere.
// A folder opened beneath the file system's directory that holds it (else beneath itself as it is
// written, as the caller named it), and the name of the file in it.
struct HoldingFolder {
    int descriptor = -1;
    std::string leaf;
    bool leadsOut = false; // a link on the way leads out of the directory

    explicit HoldingFolder(const String &path) {
        const size_t separator = path.find_last_of("\\/");
        const String folder = separator == String::npos ? String(".\\") : String(path.substr(0, separator + 1));
        leaf = std::string(path.begin() + static_cast<std::ptrdiff_t>(separator == String::npos ? 0 : separator + 1),
                           path.end());
        String root = MetaFileSystem::Get().GetConfiningFolder(FileSysBase::AbsolutePath(folder));
        if (root.empty())
            root = FileSysBase::AbsolutePath(folder);
        descriptor = leaf.empty() ? -1 : MetaDiskFile::OpenFolder(root, FileSysBase::AbsolutePath(folder), leadsOut);
    }
    ~HoldingFolder() {
        if (descriptor >= 0)
            close(descriptor);
    }
    HoldingFolder(const HoldingFolder &) = delete;
    HoldingFolder &operator=(const HoldingFolder &) = delete;

    // The leaf as it is on disk, in any case.
    std::string OnDisk() const { return PathCaseResolver::Instance().MatchIn(descriptor, leaf); }
};

// The author's diagnostics, beside the console.
constinit LogChannel gArchiveWriterLog("code", "FileSystem", LogChannel::kWarning);

// A source file queued for the archive, read confined beneath the file system's directory that
// holds it: a link that leads or dangles out of it, or a FIFO, is left out as a file that is not
// there, and named.
FILE *OpenSourceFile(const String &path) {
    HoldingFolder folder(path);
    ConfinedOpen::Result opened;
    if (folder.descriptor >= 0)
        opened = ConfinedOpen::Open(folder.descriptor, folder.OnDisk().c_str(), O_RDONLY);
    // The name is copied out of the shared buffer FixPathSeparators answers in, which the log's first
    // line (its set-up reads the defaults' paths) may reuse.
    if (folder.leadsOut || opened.Refused())
        gArchiveWriterLog.Warning("\"%s\" %s; left out of the archive", std::string(FixPathSeparators(path.c_str())).c_str(),
                                  opened.outcome == ConfinedOpen::Outcome::kNotAFile
                                      ? "is not a regular file (a FIFO, a device or a socket)"
                                      : "leads out of its folder by a link");
    return ConfinedOpen::Stream(opened, "rb");
}

// A temporary of the archive's in the folder: made new, so a link planted under its name is removed,
// never written through (a stale temporary of an earlier run goes the same way). Read and written.
FILE *CreateTemporaryFile(int folder, const char *name) {
    if (folder < 0)
        return nullptr;
    unlinkat(folder, name, 0);
    int descriptor;
    do
        descriptor = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return nullptr;
    FILE *file = fdopen(descriptor, "w+b");
    if (!file)
        close(descriptor);
    return file;
}

constexpr size_t kCarryBlock = 1024;
constexpr const char *kDataName = "qvarchive.temp";
constexpr size_t kAppendBlock = 16384;

String Lowered(const String &text) {
    String lowered(text);
    return String::ToLower(lowered);
}

// Reads the index, never past the end of the file: every count and length is checked against
// the bytes that are left before it is used.
class IndexReader {
public:
    IndexReader(FILE *file, int64_t size) : mFile(file), mSize(size) {}

    int64_t Position() const { return mPosition; }
    int64_t Remaining() const { return mSize - mPosition; }

    template <class T> bool Number(T &value) {
        static_assert(sizeof(T) == 4);
        if (Remaining() < 4 || Windows::fread(&value, sizeof(T), 1, mFile) != 1)
            return false;
        mPosition += 4;
        return true;
    }

    bool Name(String &name) {
        int32_t length;
        if (!Number(length) || length < 0 || length > Remaining())
            return false;
        name.resize(static_cast<size_t>(length));
        if (length > 0 && Windows::fread(name.data(), 1, static_cast<size_t>(length), mFile) != size_t(length))
            return false;
        mPosition += length;
        return true;
    }

private:
    FILE *mFile;
    int64_t mSize;
    int64_t mPosition = 0;
};

// Copies up to count bytes in blocks, each block writing exactly the bytes read; the bytes copied.
int64_t CopyBytes(FILE *from, FILE *to, int64_t count, size_t blockSize, void (*progress)(float) = nullptr) {
    char block[kAppendBlock];
    int64_t copied = 0;
    while (copied < count) {
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(count - copied, static_cast<int64_t>(blockSize)));
        const size_t got = std::fread(block, 1, wanted, from);
        if (got == 0 || Windows::fwrite(block, 1, got, to) != got)
            break;
        copied += static_cast<int64_t>(got);
        if (progress)
            progress(1.0f - static_cast<float>(count - copied) / static_cast<float>(count));
    }
    return copied;
}

bool WriteNumber(int32_t value, FILE *file) { return Windows::fwrite(&value, sizeof(value), 1, file) == 1; }

bool WriteName(const String &name, FILE *file) {
    return WriteNumber(static_cast<int32_t>(name.size()), file) &&
           (name.empty() || Windows::fwrite(name.data(), 1, name.size(), file) == name.size());
}

void ReportWriteFailure(const String &path) {
    if (ConsoleBase *console = FileSysBase::Console(ConsoleBase::kError))
        *console << "AddQueuedFiles" << ": Unable to write \"" << path << "\"\n";
}

} // namespace

QVArchive::QVArchive() : mSearch(mFiles.end()) {}

QVArchive::~QVArchive() {
    if (mpDataFile)
        mpDataFile->Close();
}

void QVArchive::Empty() {
    mFolders.clear();
    mFiles.clear();
    mSearch = mFiles.end();
    mDataStart = 0;
    mDataSize = 0;
    if (mpDataFile)
        mpDataFile->Close();
    mpDataFile = nullptr;
}

bool QVArchive::Open(const String &path) {
    mPath = path;
    Empty();
    return ReadIndex(path);
}

bool QVArchive::ReadIndex(const String &path) {
    FILE *file = OpenArchiveFile(path);
    if (!file)
        return false;
    const int32_t length = Windows::GetFileLength(file);
    IndexReader in(file, length);
    bool sound = length >= 0;

    // Each folder entry takes at least 4 bytes, each file entry at least 16.
    int32_t folderCount = 0;
    sound = sound && in.Number(folderCount) && folderCount >= 0 && folderCount <= in.Remaining() / 4;
    for (int32_t i = 0; sound && i < folderCount; ++i) {
        String name;
        sound = in.Name(name);
        if (sound)
            mFolders.insert(name);
    }
    int32_t fileCount = 0;
    sound = sound && in.Number(fileCount) && fileCount >= 0 && fileCount <= in.Remaining() / 16;
    for (int32_t i = 0; sound && i < fileCount; ++i) {
        String name;
        FileInfo info;
        sound = in.Name(name) && in.Number(info.mFirst) && in.Number(info.mOffset) && in.Number(info.mSize);
        if (sound)
            mFiles[name] = info;
    }
    int32_t dataStart = 0, dataSize = 0;
    sound = sound && in.Number(dataStart) && in.Number(dataSize) && dataStart >= in.Position() && dataSize >= 0 &&
            static_cast<int64_t>(dataStart) + dataSize <= length;
    for (auto it = mFiles.begin(); sound && it != mFiles.end(); ++it)
        sound = static_cast<int64_t>(it->second.mOffset) + it->second.mSize <= dataSize;
    std::fclose(file);

    if (!sound) {
        Empty();
        if (ConsoleBase *console = FileSysBase::Console(ConsoleBase::kError))
            *console << "Open" << ": Damaged archive refused: \"" << path << "\"\n";
        return false;
    }
    mDataStart = dataStart;
    mDataSize = dataSize;
    ReopenDataFile();
    if (!mpDataFile) {
        Empty();
        return false;
    }
    return true;
}

void QVArchive::ReopenDataFile() {
    if (mpDataFile)
        mpDataFile->Close();
    mpDataFile = FileWin32::Open(mPath, FileInterface::kModeRead);
}

void QVArchive::QueueFile(const String &path, int32_t value) { mQueue[path] = value; }

bool QVArchive::AddQueuedFiles(void (*progress)(float)) {
    if (gpFileSys)
        gpFileSys->ResetWorkingDirectory();
    // The new archive is built on copies; they become this archive's only once it is on disk.
    Set<String> folders(mFolders);
    Map<String, FileInfo> files(mFiles);

    // The working data goes to the working folder, held by its descriptor until it is removed.
    const String dataPath = FileSysBase::AbsolutePath("qvarchive.temp");
    const int working = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    FILE *data = CreateTemporaryFile(working, kDataName);
    if (!data) {
        if (working >= 0)
            close(working);
        ReportWriteFailure(dataPath);
        return false;
    }
    const HoldingFolder archiveFolder(mPath);
    bool ok = true;
    if (!files.empty()) {
        FILE *old = archiveFolder.descriptor < 0
                        ? nullptr
                        : ConfinedOpen::Stream(
                              ConfinedOpen::Open(archiveFolder.descriptor, archiveFolder.OnDisk().c_str(), O_RDONLY),
                              "rb");
        ok = old && std::fseek(old, mDataStart, SEEK_SET) == 0 && CopyBytes(old, data, mDataSize, kCarryBlock) == mDataSize;
        if (old)
            std::fclose(old);
    }

    const float queued = static_cast<float>(mQueue.size());
    int32_t index = 0;
    for (auto it = mQueue.begin(); ok && it != mQueue.end(); ++it) {
        const String &path = it->first;
        ++index;
        if (progress)
            progress(static_cast<float>(index) / queued);
        FILE *source = OpenSourceFile(path);
        if (!source)
            continue;
        String folder = String::GetPath(path);
        if (gpFileSys)
            gpFileSys->MakeRelativeToHome(folder);
        folders.insert(Lowered(folder));
        FileInfo &info = files[Lowered(String::GetFileName(path))];
        info.mFirst = static_cast<uint32_t>(it->second);
        if (it->second == 0) {
            const int32_t length = Windows::GetFileLength(source);
            const long offset = std::ftell(data);
            ok = length >= 0 && offset >= 0 && static_cast<int64_t>(offset) + length <= INT32_MAX &&
                 CopyBytes(source, data, length, kCarryBlock) == length;
            info.mOffset = static_cast<uint32_t>(offset);
            info.mSize = static_cast<uint32_t>(length);
        }
        std::fclose(source);
        if (!ok)
            break;
        if (ConsoleBase *console = ConsoleFor())
            *console << "AddQueuedFiles" << ": Added \"" << path << "\"\n";
    }
    const long dataLength = std::ftell(data);
    ok = ok && dataLength >= 0 && std::fflush(data) == 0 && !std::ferror(data);

    // The header and the data go to a new file beside the archive, which then takes its place.
    const std::string newName = archiveFolder.leaf + ".temp";
    int64_t headerSize = 16;
    for (const String &folder : folders)
        headerSize += 4 + static_cast<int64_t>(folder.size());
    for (const auto &file : files)
        headerSize += 16 + static_cast<int64_t>(file.first.size());
    ok = ok && headerSize + dataLength <= INT32_MAX;
    const int32_t dataStart = static_cast<int32_t>(headerSize);
    const int32_t dataSize = static_cast<int32_t>(dataLength);

    FILE *out = ok ? CreateTemporaryFile(archiveFolder.descriptor, newName.c_str()) : nullptr;
    ok = out && WriteNumber(static_cast<int32_t>(folders.size()), out);
    for (auto it = folders.begin(); ok && it != folders.end(); ++it)
        ok = WriteName(Lowered(*it), out);
    ok = ok && WriteNumber(static_cast<int32_t>(files.size()), out);
    for (auto it = files.begin(); ok && it != files.end(); ++it) {
        const FileInfo &info = it->second;
        const uint32_t fields[3] = {info.mFirst, info.mOffset, info.mSize};
        ok = WriteName(Lowered(it->first), out) && Windows::fwrite(fields, sizeof(uint32_t), 3, out) == 3;
    }
    ok = ok && WriteNumber(dataStart, out) && WriteNumber(dataSize, out);
    // The working data is read back through the file it was written to.
    ok = ok && std::fseek(data, 0, SEEK_SET) == 0 && CopyBytes(data, out, dataSize, kAppendBlock, progress) == dataSize;
    std::fclose(data);
    if (out) {
        ok = ok && !std::ferror(out);
        ok = std::fclose(out) == 0 && ok;
    }
    ok = ok && MetaDiskFile::ReplaceIn(archiveFolder.descriptor, String(newName.c_str()), String(archiveFolder.leaf.c_str()));
    MetaDiskFile::DeleteIn(working, kDataName);
    close(working);
    if (!ok) {
        if (archiveFolder.descriptor >= 0)
            MetaDiskFile::DeleteIn(archiveFolder.descriptor, String(newName.c_str()));
        ReportWriteFailure(mPath);
        return false;
    }

    mFolders = std::move(folders);
    mFiles = std::move(files);
    mSearch = mFiles.end();
    mDataStart = dataStart;
    mDataSize = dataSize;
    ReopenDataFile();
    return mpDataFile != nullptr;
}

String QVArchive::GetPath() { return mPath + "\\"; }

FileSys_Directory *QVArchive::FindDirectory(const String &path) {
    return mFolders.count(Lowered(path)) ? this : nullptr;
}

FileSys_Directory *QVArchive::FindFileDirectory(const String &name) {
    return mFiles.count(Lowered(String::GetFileName(name))) ? this : nullptr;
}

bool QVArchive::CompleteName(String &) { return false; }

bool QVArchive::ChangeTo() { return true; }

FileInterface *QVArchive::OpenFile(const String &name, int32_t mode) {
    if (mode != FileInterface::kModeRead || !mpDataFile)
        return nullptr;
    const auto found = mFiles.find(Lowered(name));
    if (found == mFiles.end())
        return nullptr;
    return new QVArchive_File(name, mpDataFile, mDataStart + static_cast<int32_t>(found->second.mOffset),
                              static_cast<int32_t>(found->second.mSize));
}

void QVArchive::Copy(const String &, const String &, SparseCopy::GoOn, void *) {}

void QVArchive::Delete(const String &) {}

String QVArchive::FindFirstDirectory(const String &) { return String(); }

String QVArchive::FindNextDirectory(const String &) { return String(); }

String QVArchive::NextMatch(const String &mask, bool foldKeys) {
    const String pattern = Lowered(mask);
    while (mSearch != mFiles.end()) {
        const String &key = mSearch->first;
        ++mSearch;
        if (MatchesWildcard(pattern, foldKeys ? Lowered(key) : key))
            return key;
    }
    return String();
}

String QVArchive::FindFirstFile(const String &mask) {
    mSearch = mFiles.begin();
    return NextMatch(mask, true);
}

String QVArchive::FindNextFile(const String &mask) { return NextMatch(mask, false); }

int32_t QVArchive::GetFileAccess(const String &) { return kAccessRead; }

int32_t QVArchive::SetFileAccess(const String &, int32_t) { return 0; }

void QVArchive::MakeFullPath(String &) {}

void QVArchive::GetFileNames(Set<String> &) {}

void QVArchive::Refresh() {}
