#include "meta/MetaStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "core/ConsoleBase.h"
#include "meta/MetaDiskFile.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaFileSystem.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/FileInterface.h"

namespace {

constexpr const char *kFileSystemChannel = "FileSystem";
// Reading goes through this many bytes at a time: whole cipher blocks.
constexpr int32_t kWindowSize = 1024 * MetaStream::kCipherBlockSize;
// Writing hands the file this many bytes at a time.
constexpr size_t kOutputChunk = 64 * 1024;

// Bytes before the first cipher block: the magic.
constexpr int32_t kMagicSize = 4;

int gTempFileCount = 0;
// Temporary names a write stream tries before it gives up; only names already taken use them up.
constexpr int32_t kTempNameAttempts = 1000;

// The body buffer of the last stream written on this thread, kept for the next one: fresh memory
// of the size of a file costs a page fault per page on first touch, every time.
struct SpareBody {
    static constexpr int32_t kMaxKept = 32 * 1024 * 1024;
    uint8_t *mpBuffer = nullptr;
    int32_t mCapacity = 0;
    ~SpareBody() { ::operator delete[](mpBuffer); }
};
thread_local SpareBody tSpareBody;

// Keeps a body buffer for the next stream when it is larger than the one kept, else frees it.
void KeepOrFree(uint8_t *buffer, int32_t capacity) {
    SpareBody &spare = tSpareBody;
    if (buffer && capacity <= SpareBody::kMaxKept && capacity > spare.mCapacity) {
        ::operator delete[](spare.mpBuffer);
        spare.mpBuffer = buffer;
        spare.mCapacity = capacity;
    } else {
        ::operator delete[](buffer);
    }
}

ConsoleBase *Console(const char *channel, int32_t severity = ConsoleBase::kUnrated) {
    return ConsoleFor(channel, severity);
}

constinit LogChannel gWriteLog("code", "FileSystem", LogChannel::kWarning);

// What the system says of an error number, for the line that names a file that cannot be written.
std::string Reason(int error) {
    return error ? std::strerror(error) : "the file system refused it";
}

// The advice that ends the line: the user directory is searched before the game's own folders and
// written in their place, so it must be the game's alone.
constexpr const char *kUserDirectoryAdvice =
    "To give the game a folder it can write, set QUORVANE_USER_DIRECTORY to one of its own, which no other game "
    "uses: the game then writes its saves and preferences there and finds its files there first (another "
    "game's saves there would be loaded, its prefs.prop written into, and a _boot.lua there run in place of "
    "the game's own)";

// The warning tally's places of the line below: this, then the file in lower case.
constexpr const char *kUnwritablePlaces = "unwritable\n";

// The one line for a file the game could not write: the file, its folder and why, who asked, and
// how to give the game a folder it can write. Once a file a run (the run's end counts the
// repeats); the console's own lines stand before it.
void ReportUnwritable(const String &target, const String &folder, int error, const String &fallback,
                      int fallbackError, bool leadsOut = false) {
    std::string place = kUnwritablePlaces;
    for (const char c : std::string_view(FixPathSeparators(target.c_str())))
        place += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (!gWriteLog.CountWarning(place, {}))
        return;
    std::string text = "\"";
    text += String::GetFileName(target).c_str();
    text += "\" cannot be written into \"";
    text += FixPathSeparators(folder.c_str());
    text += "\" (" + (leadsOut ? std::string("a link on its way leads out of the game's folders") : Reason(error)) +
            ")";
    if (!fallback.empty()) {
        text += " nor into the user directory \"";
        text += FixPathSeparators(fallback.c_str());
        text += "\" (" + Reason(fallbackError) + ")";
    }
    std::string writer;
    MetaFileSystem::Get().DescribeWriter(writer);
    if (!writer.empty())
        text += ", asked for by " + writer;
    text += "; what was saved before is kept. ";
    text += kUserDirectoryAdvice;
    gWriteLog.FirstWarning(place, "%s", text.c_str());
}

// The folder part and the file part of a system-bound path, split at its last separator of either
// kind: a file part is only ever a name within its folder.
String FolderOf(const String &path) {
    const size_t at = path.find_last_of("\\/");
    return at == String::npos ? String() : String(path.substr(0, at + 1));
}
String LeafOf(const String &path) {
    const size_t at = path.find_last_of("\\/");
    return at == String::npos ? path : String(path.substr(at + 1));
}

// A name with a drive letter or a root is qualified; anything else is saved to the home directory.
bool IsQualified(const String &name) {
    return (name.size() > 1 && name[1] == ':') || (!name.empty() && (name[0] == '/' || name[0] == '\\'));
}

} // namespace

void OnObjectModified(MetaStream *) {}

MetaStream::MetaStream() = default;

MetaStream::~MetaStream() {
    Close();
    ReleaseBody();
    ForgetTempFolder();
}

void MetaStream::ForgetTempFolder() {
    if (mTempFolder >= 0)
        close(mTempFolder);
    mTempFolder = -1;
}

void MetaStream::ForgetHeader() {
    while (mVersionInfo.mSize > 0)
        mVersionInfo.RemoveElement(mVersionInfo.mSize - 1);
    mVersionIndex.clear();
    for (int32_t &index : mRecentVersions)
        index = -1;
    ForgetClassVersions();
}

void MetaStream::ForgetClassVersions() {
    for (ClassVersion &slot : mClassVersions)
        slot = ClassVersion();
}

bool MetaStream::Open(const String &name, int32_t mode, int32_t) {
    ForgetHeader();
    mMode = mode;
    if (name.find(".vox") != String::npos)
        if (ConsoleBase *console = Console(kFileSystemChannel, ConsoleBase::kDebug))
            *console << "Vox file: " << name << "\n";
    mName = name;
    mFileName = name;
    MetaFileSystem::Get().ResolveFileName(mFileName);
    return mode != eMode_Read ? OpenForWriting() : OpenForReading();
}

bool MetaStream::OpenForWriting() {
    MetaFileSystem &files = MetaFileSystem::Get();
    mMode = eMode_Write;
    mbEncrypted = true;
    if (!IsQualified(mName)) {
        if (ConsoleBase *console = Console(nullptr))
            *console << "MetaStreams open for write should have a qualified path name! Saving to home "
                        "directory.\n";
        files.ResetWorkingDirectory();
    }
    String folder = String::GetPath(mFileName);
    String::ForwardSlashesToBackslashes(folder);
    if (!files.ChangeDirectory(folder)) {
        // A folder that leads out of the game's folders by a link is written neither into nor
        // instead of: the write is refused.
        const String root = folder.empty() ? String() : files.GetConfiningFolder(folder);
        bool leadsOut = false;
        const int opened = root.empty() ? -1 : MetaDiskFile::OpenFolder(root, folder, leadsOut);
        if (opened >= 0)
            close(opened);
        if (!root.empty() && leadsOut) {
            if (ConsoleBase *console = Console(kFileSystemChannel, ConsoleBase::kError))
                *console << "Open"
                         << ": Unable to open \"" << mFileName << "\".\n";
            ReportUnwritable(mFileName, folder, EACCES, String(), 0, true);
            return false;
        }
        if (ConsoleBase *console = Console(nullptr, ConsoleBase::kError))
            *console << "Open"
                     << ": Unable to find directory \"" << folder << "\"\n";
        files.ResetWorkingDirectory();
    }
    mWorkingDirectory = files.GetWorkingDirectory();
    mName = String::GetFileName(mName);

    // The file is rewritten where the file system finds one of its name, else in the working
    // directory; the temporary file goes beside it, so that it can take the target's place.
    String target = mName;
    if (!files.ResolveWritableFileName(target))
        target = mWorkingDirectory + mName;
    mFileName = target;

    ReleaseBody();
    const String tempFolder = FolderOf(target);
    int error = 0;
    bool leadsOut = false;
    if (CreateTempFile(tempFolder, error, leadsOut))
        return true;
    // A folder the game may not write (a read-only install): the file goes to the user directory
    // instead, which the search tries first, so the file is found there from then on. A folder
    // that leads out of the game's folders is no such folder: nothing is written for it.
    String fallback;
    int fallbackError = 0;
    bool fallbackLeadsOut = false;
    if (error != EEXIST && !leadsOut)
        fallback = files.GetFallbackWriteFolder(tempFolder);
    if (!fallback.empty() && CreateTempFile(fallback, fallbackError, fallbackLeadsOut)) {
        mFileName = fallback + LeafOf(target);
        if (ConsoleBase *console = Console(kFileSystemChannel, ConsoleBase::kDebug))
            *console << "Open"
                     << ": \"" << tempFolder << "\" cannot be written; \"" << mFileName << "\" is written instead.\n";
        return true;
    }
    if (ConsoleBase *console = Console(kFileSystemChannel, ConsoleBase::kError))
        *console << "Open"
                 << ": Unable to open \"" << (mTempName.empty() ? target : mTempName) << "\".\n";
    ReportUnwritable(target, tempFolder, error, fallback, fallbackError, leadsOut);
    return false;
}

bool MetaStream::CreateTempFile(const String &folder, int &error, bool &leadsOut) {
    // Other programs writing into the same folder (a second tool, another game) number their
    // temporary files the same way. The file is only ever created new, never emptied: a name held by
    // someone else is passed over for the next number.
    // The folder is opened once, confined beneath the one it must lie in, and the temporary is made,
    // renamed and removed through it: a link on the way that leads out, or one swapped in later,
    // reaches nothing outside.
    ForgetTempFolder();
    const String root = MetaFileSystem::Get().GetConfiningFolder(folder);
    leadsOut = true;
    mTempFolder = root.empty() ? -1 : MetaDiskFile::OpenFolder(root, folder, leadsOut);
    if (mTempFolder < 0) {
        error = root.empty() ? EACCES : errno;
        return false;
    }
    for (int32_t attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        char tempName[32];
        std::snprintf(tempName, sizeof tempName, "MetaStreamTemp_%d", gTempFileCount++);
        mTempName = tempName;
        mTempPath = folder + mTempName;
        bool nameTaken = false;
        mpFile = MetaDiskFile::CreateNewIn(mTempFolder, mTempName, mTempPath, nameTaken);
        error = errno;
        if (mpFile)
            return true;
        if (!nameTaken)
            break;
    }
    ForgetTempFolder();
    return false;
}

bool MetaStream::OpenForReading() {
    mpFile = MetaFileSystem::Get().Open(mName, "rb");
    if (!mpFile) {
        // Whoever needs the file reports its absence; an optional one absent is no matter.
        if (ConsoleBase *console = Console(kFileSystemChannel, ConsoleBase::kDebug))
            *console << "Open"
                     << ": Unable to open \"" << mName << "\".\n";
        return false;
    }
    mbEncrypted = false;
    mbFailed = false;
    mReadPos = 0;
    mWindowStart = 0;
    mWindowLength = 0;
    mFileLength = 0;
    if (mpFile->Seek(0, FileInterface::kSeekEnd))
        mFileLength = std::max(mpFile->Tell(), 0);
    mpFile->Seek(0, FileInterface::kSeekBegin);

    uint32_t magic = 0;
    const bool haveMagic = serialize_bytes(&magic, kMagicSize) == kMagicSize;
    ByteOrder::SwapElements(&magic, sizeof magic, 1);
    if (haveMagic && magic == kEncipheredMagic) {
        mbEncrypted = true;
        ResetCipher();
    } else if (!haveMagic || magic != kPlainMagic) {
        if (ConsoleBase *console = Console(kFileSystemChannel, ConsoleBase::kError))
            *console << "Open"
                     << ": \"" << mFileName << "\" is not a meta stream file.\n";
        Close();
        return false;
    }
    if (!ReadHeader()) {
        Close();
        return false;
    }
    return true;
}

bool MetaStream::ReadHeader() {
    int32_t count = 0;
    serialize_number(count);
    if (mbFailed)
        return false;
    if (count == 0)
        return true;
    // An entry is at least a length and a checksum.
    if (!CheckCount(count, 8, "class version"))
        return false;
    if (count > mVersionInfo.mCapacity)
        mVersionInfo.Resize(count - mVersionInfo.mCapacity);
    for (int32_t i = 0; i < count && !mbFailed; ++i) {
        MetaVersionInfo &entry = mVersionInfo.Push_Back();
        serialize_String(entry.mTypeName);
        serialize_number(entry.mVersionCrc);
        mVersionIndex.emplace(entry.mTypeName, i);
    }
    return !mbFailed;
}

bool MetaStream::OpenInMemory(std::vector<uint8_t> &bytes) {
    Close();
    ForgetHeader();
    ReleaseBody();
    mMode = eMode_Write;
    mbEncrypted = true;
    mbFailed = false;
    mName = mFileName = String("(memory)");
    mpMemoryTarget = &bytes;
    return true;
}

bool MetaStream::Close() {
    if (!mpFile && !mpMemoryTarget)
        return true;
    if (mMode == eMode_Write)
        return CloseWrite();
    mpFile->Close();
    mpFile = nullptr;
    mWindow.reset();
    mpWindowData = nullptr;
    mWindowLength = 0;
    return true;
}

bool MetaStream::CloseWrite() {
    if (mbFailed && mpMemoryTarget) {
        mpMemoryTarget = nullptr;
        ReleaseBody();
        return false;
    }
    if (mbFailed) {
        // A writer that could not produce its part leaves the file that was there.
        mpFile->Close();
        mpFile = nullptr;
        ReleaseBody();
        MetaDiskFile::DeleteIn(mTempFolder, mTempName);
        ForgetTempFolder();
        if (ConsoleBase *console = Console(kFileSystemChannel, ConsoleBase::kError))
            *console << "Close"
                     << ": \"" << mFileName << "\" was not written.\n";
        return false;
    }
    mOutput.clear();
    mOutput.reserve(kOutputChunk + kCipherBlockSize);
    if (mpMemoryTarget)
        mpMemoryTarget->clear();
    mbOutputFailed = false;
    mOutputError = 0;

    uint32_t magic = mbEncrypted ? kEncipheredMagic : kPlainMagic;
    ByteOrder::SwapElements(&magic, sizeof magic, 1);
    mbCipherWrite = false;
    CipherWrite(&magic, kMagicSize);
    if (mbEncrypted)
        ResetCipher();
    mbCipherWrite = mbEncrypted;

    int32_t count = mVersionInfo.mSize;
    ByteOrder::SwapElements(&count, sizeof count, 1);
    CipherWrite(&count, 4);
    for (int32_t i = 0; i < mVersionInfo.mSize; ++i) {
        const MetaVersionInfo &entry = mVersionInfo.mpStorage[i];
        int32_t length = static_cast<int32_t>(entry.mTypeName.size());
        ByteOrder::SwapElements(&length, sizeof length, 1);
        CipherWrite(&length, 4);
        CipherWrite(entry.mTypeName.data(), static_cast<int32_t>(entry.mTypeName.size()));
        uint32_t crc = entry.mVersionCrc;
        ByteOrder::SwapElements(&crc, sizeof crc, 1);
        CipherWrite(&crc, 4);
    }
    CipherWrite(mpBody, mBodySize);

    // The last, partial block goes as it is.
    mbCipherWrite = false;
    if (mBlockIndex > 0) {
        mOutput.insert(mOutput.end(), mBlockBuffer, mBlockBuffer + mBlockIndex);
        mBlockIndex = 0;
    }
    FlushOutput();
    if (mpMemoryTarget) {
        mpMemoryTarget = nullptr;
        ReleaseBody();
        mOutput = ByteBuffer();
        return true;
    }
    mpFile->Close();
    mpFile = nullptr;
    ReleaseBody();
    mOutput = ByteBuffer();

    if (mbOutputFailed) {
        // A full disk or a file-size limit: the temporary goes, what was saved before stays.
        MetaDiskFile::DeleteIn(mTempFolder, mTempName);
        ForgetTempFolder();
        if (ConsoleBase *console = Console(kFileSystemChannel, ConsoleBase::kError))
            *console << "Close"
                     << ": Unable to write \"" << mTempName << "\".\n";
        ReportUnwritable(mFileName, String::GetPath(mTempPath), mOutputError, String(), 0);
        return false;
    }
    if (!MetaDiskFile::ReplaceIn(mTempFolder, mTempName, LeafOf(mFileName))) {
        const int error = errno;
        MetaDiskFile::DeleteIn(mTempFolder, mTempName);
        ForgetTempFolder();
        if (ConsoleBase *console = Console(kFileSystemChannel, ConsoleBase::kError))
            *console << "Close"
                     << ": Unable to replace \"" << mFileName << "\".\n";
        ReportUnwritable(mFileName, String::GetPath(mFileName), error, String(), 0);
        return false;
    }
    ForgetTempFolder();
    return true;
}

void MetaStream::FlushOutput() {
    if (mOutput.empty())
        return;
    const int32_t size = static_cast<int32_t>(mOutput.size());
    if (mpMemoryTarget)
        mpMemoryTarget->insert(mpMemoryTarget->end(), mOutput.begin(), mOutput.end());
    else if (!mbOutputFailed && mpFile->Write(mOutput.data(), size) != size) {
        mbOutputFailed = true;
        mOutputError = errno;
    }
    mOutput.clear();
}

int32_t MetaStream::WriteBody(const void *data, int32_t count) {
    const int64_t end = static_cast<int64_t>(mWritePos) + count;
    if (end > mBodyCapacity)
        GrowBody(end);
    // Writing after a move past the end leaves a gap that reads as zeros.
    if (mWritePos > mBodySize)
        std::memset(mpBody + mBodySize, 0, static_cast<size_t>(mWritePos - mBodySize));
    std::memcpy(mpBody + mWritePos, data, static_cast<size_t>(count));
    mWritePos = static_cast<int32_t>(end);
    mBodySize = std::max(mBodySize, mWritePos);
    return count;
}

void MetaStream::GrowBody(int64_t needed) {
    uint8_t *body;
    int64_t capacity;
    SpareBody &spare = tSpareBody;
    if (spare.mpBuffer && spare.mCapacity >= needed) {
        body = spare.mpBuffer;
        capacity = spare.mCapacity;
        spare.mpBuffer = nullptr;
        spare.mCapacity = 0;
    } else {
        capacity = std::max<int64_t>(mBodyCapacity, 64 * 1024);
        while (capacity < needed)
            capacity *= 2;
        capacity = std::min<int64_t>(capacity, INT32_MAX);
        body = static_cast<uint8_t *>(::operator new[](static_cast<size_t>(capacity)));
    }
    if (mBodySize > 0)
        std::memcpy(body, mpBody, static_cast<size_t>(mBodySize));
    KeepOrFree(mpBody, mBodyCapacity);
    mpBody = body;
    mBodyCapacity = static_cast<int32_t>(capacity);
}

void MetaStream::ReleaseBody() {
    KeepOrFree(mpBody, mBodyCapacity);
    mpBody = nullptr;
    mBodySize = 0;
    mBodyCapacity = 0;
    mWritePos = 0;
}

MetaStream &MetaStream::serialize_String(String &text) {
    if (mMode == eMode_Write) {
        int32_t length = static_cast<int32_t>(text.size());
        serialize_number(length);
        if (length > 0)
            serialize_bytes(text.data(), length);
        return *this;
    }
    int32_t length = 0;
    serialize_number(length);
    if (length == 0 || mbFailed)
        return *this;
    if (!CheckCount(length, 1, "string length"))
        return *this;
    // Straight from the window when the text lies in it.
    if (mReadPos >= mWindowStart && mReadPos + length <= mWindowStart + mWindowLength) {
        text.assign(reinterpret_cast<const char *>(mWindow.get() + (mReadPos - mWindowStart)),
                    static_cast<size_t>(length));
        mReadPos += length;
        return *this;
    }
    String value(static_cast<size_t>(length), '\0');
    if (CipherRead(value.data(), length) == length)
        text = std::move(value);
    return *this;
}

MetaStream &MetaStream::serialize_bool(d_bool &value) {
    char byte = value ? '1' : '0';
    serialize_bytes(&byte, 1);
    value = d_bool(byte == '1');
    return *this;
}

void MetaStream::BeginBlock() {
    BlockInfo &block = mBlockStack.Push_Back();
    block.mPosition = GetPos();
    if (mMode == eMode_Write) {
        int32_t placeholder = block.mPosition;
        serialize_number(placeholder);
        return;
    }
    const int32_t start = block.mPosition;
    int32_t size = 0;
    serialize_number(size);
    if (mbFailed) {
        block.mPosition = mReadPos;
        return;
    }
    // The size counts its own four bytes and cannot reach past the end of the file.
    if (size < 4 || size > mFileLength - start) {
        Fail("block size");
        block.mPosition = mReadPos;
        return;
    }
    block.mPosition = start + size;
}

void MetaStream::EndBlock() {
    if (mBlockStack.mSize == 0)
        return;
    const int32_t recorded = mBlockStack.mpStorage[mBlockStack.mSize - 1].mPosition;
    if (mMode == eMode_Write) {
        const int32_t end = GetPos();
        int32_t size = end - recorded;
        if (recorded >= 0 && recorded <= mBodySize - 4) {
            // The size field was written by BeginBlock: patched in place.
            ByteOrder::SwapElements(&size, sizeof size, 1);
            std::memcpy(mpBody + recorded, &size, sizeof size);
        } else {
            Seek(recorded, 0);
            serialize_number(size);
            Seek(end, 0);
        }
    } else if (GetPos() != recorded) {
        Seek(recorded, 0);
    }
    mBlockStack.RemoveElement(mBlockStack.mSize - 1);
}

void MetaStream::SkipToEndOfCurrentBlock() {
    if (mBlockStack.mSize > 0)
        Seek(mBlockStack.mpStorage[mBlockStack.mSize - 1].mPosition, 0);
}

bool MetaStream::Seek(int32_t offset, int32_t whence) {
    if (mMode == eMode_Write) {
        int64_t base = whence == 0 ? 0 : whence == 1 ? mWritePos : mBodySize;
        if (whence < 0 || whence > 2 || base + offset < 0 || base + offset > INT32_MAX)
            return false;
        mWritePos = static_cast<int32_t>(base + offset);
        return true;
    }
    if (!mpFile)
        return false;
    int64_t base = whence == 0 ? 0 : whence == 1 ? mReadPos : mFileLength;
    const int64_t target = base + offset;
    if (whence < 0 || whence > 2 || target < 0 || target > mFileLength)
        return false;
    mReadPos = static_cast<int32_t>(target);
    return true;
}

MetaStream::MetaVersionInfo *MetaStream::FindVersionInfo(std::string_view typeName) {
    for (int32_t index : mRecentVersions) {
        if (index < 0 || index >= mVersionInfo.mSize)
            continue;
        MetaVersionInfo &entry = mVersionInfo.mpStorage[index];
        if (entry.mTypeName.size() == typeName.size() &&
            std::memcmp(entry.mTypeName.data(), typeName.data(), typeName.size()) == 0)
            return &entry;
    }
    const auto found = mVersionIndex.find(typeName);
    if (found == mVersionIndex.end())
        return nullptr;
    mRecentVersions[mNextRecent] = found->second;
    mNextRecent = (mNextRecent + 1) & 3;
    return &mVersionInfo.mpStorage[found->second];
}

MetaStream::MetaVersionInfo *MetaStream::LookUpClassVersion(const MetaClassDescription *pClass) {
    ClassVersion &slot = mClassVersions[ClassVersionSlot(pClass)];
    MetaVersionInfo *entry = FindVersionInfo(std::string_view(pClass->mpTypeName ? pClass->mpTypeName : ""));
    slot.mpClass = pClass;
    slot.mpTypeName = pClass->mpTypeName;
    slot.mIndex = entry ? static_cast<int32_t>(entry - mVersionInfo.mpStorage) : -1;
    return entry;
}

void MetaStream::AddClassVersion(const MetaClassDescription *pClass, const SerializedVersionInfo &info) {
    AddVersionInfo(info);
    // Remembered only when the layout carries the class's own name, which is then in the header.
    if (std::string_view(info.mTypeName) == std::string_view(pClass->mpTypeName ? pClass->mpTypeName : ""))
        LookUpClassVersion(pClass);
}

void MetaStream::AddVersionInfo(const SerializedVersionInfo &info) {
    AddVersionInfo(std::string_view(info.mTypeName), info.mVersionCrc);
}

void MetaStream::AddVersionInfo(std::string_view typeName, uint32_t versionCrc) {
    if (FindVersionInfo(typeName))
        return;
    MetaVersionInfo &entry = mVersionInfo.Push_Back();
    entry.mTypeName.assign(typeName.data(), typeName.size());
    entry.mVersionCrc = versionCrc;
    mVersionIndex.emplace(entry.mTypeName, mVersionInfo.mSize - 1);
    // Classes remembered as absent may be present now.
    ForgetClassVersions();
}

bool MetaStream::CheckCount(int32_t count, int32_t minBytesEach, const char *what) {
    if (mMode == eMode_Write)
        return true;
    bool fits;
    if (count < 0)
        fits = false;
    else if (minBytesEach <= 0)
        fits = count <= kMaxCountWithoutData;
    else
        fits = static_cast<int64_t>(count) * minBytesEach <= GetBytesLeft();
    if (!fits && !mbFailed) {
        if (ConsoleBase *console = Console(kFileSystemChannel, ConsoleBase::kError))
            *console << "Read"
                     << ": \"" << mFileName << "\" holds a bad " << what << " (" << count << ") at "
                     << GetPos() << ", " << GetBytesLeft() << " bytes before its end.\n";
        mbFailed = true;
    }
    return fits && !mbFailed;
}

void MetaStream::Fail(const char *reason) {
    if (mbFailed)
        return;
    mbFailed = true;
    if (ConsoleBase *console = Console(kFileSystemChannel, ConsoleBase::kError)) {
        if (mMode == eMode_Write)
            *console << "Write"
                     << ": \"" << mFileName << "\" cannot be written (" << reason << ").\n";
        else
            *console << "Read"
                     << ": \"" << mFileName << "\" is damaged (" << reason << " at " << GetPos() << ").\n";
    }
}

void MetaStream::ResetCipher() {
    mBlowfish.Initialize();
    std::memset(mBlockBuffer, 0, sizeof mBlockBuffer);
    mBlockNumber = 0;
    mBlockIndex = 0;
    // What the window holds was read before the cipher was known.
    mWindowLength = 0;
}

void MetaStream::TransformBlock(uint8_t *block, int32_t number, bool encipher) const {
    if ((number & 63) == 0) {
        if (encipher)
            mBlowfish.Encrypt(block, kCipherBlockSize);
        else
            mBlowfish.Decrypt(block, kCipherBlockSize);
    } else if (number % 100 != 0) {
        for (int32_t i = 0; i < kCipherBlockSize; i += 8) {
            uint64_t word;
            std::memcpy(&word, block + i, 8);
            word = ~word;
            std::memcpy(block + i, &word, 8);
        }
    }
}

int32_t MetaStream::CipherWrite(const void *data, int32_t count) {
    if (count <= 0)
        return 0;
    const auto *bytes = static_cast<const uint8_t *>(data);
    if (!mbCipherWrite) {
        for (int32_t done = 0; done < count;) {
            const int32_t take = std::min(count - done, static_cast<int32_t>(kOutputChunk));
            mOutput.insert(mOutput.end(), bytes + done, bytes + done + take);
            done += take;
            if (mOutput.size() >= kOutputChunk)
                FlushOutput();
        }
    } else {
        int32_t done = 0;
        while (done < count) {
            if (mBlockIndex == 0 && count - done >= kCipherBlockSize) {
                // A whole block straight into the output.
                const size_t at = mOutput.size();
                mOutput.insert(mOutput.end(), bytes + done, bytes + done + kCipherBlockSize);
                TransformBlock(mOutput.data() + at, mBlockNumber++, true);
                done += kCipherBlockSize;
            } else {
                const int32_t take = std::min(kCipherBlockSize - mBlockIndex, count - done);
                std::memcpy(mBlockBuffer + mBlockIndex, bytes + done, static_cast<size_t>(take));
                mBlockIndex += take;
                done += take;
                if (mBlockIndex == kCipherBlockSize) {
                    TransformBlock(mBlockBuffer, mBlockNumber++, true);
                    mOutput.insert(mOutput.end(), mBlockBuffer, mBlockBuffer + kCipherBlockSize);
                    mBlockIndex = 0;
                }
            }
            if (mOutput.size() >= kOutputChunk)
                FlushOutput();
        }
    }
    if (mOutput.size() >= kOutputChunk)
        FlushOutput();
    return count;
}

bool MetaStream::FillWindow(int32_t position) {
    // Enciphered files are read in whole blocks, so every block is undone as one piece.
    int32_t start = position;
    int32_t firstBlock = 0;
    if (mbEncrypted && position >= kMagicSize) {
        firstBlock = (position - kMagicSize) / kCipherBlockSize;
        start = kMagicSize + firstBlock * kCipherBlockSize;
    }
    const int32_t wanted = std::min(kWindowSize, mFileLength - start);
    mWindowStart = start;
    mWindowLength = 0;
    if (wanted <= 0)
        return false;
    if (!mWindow)
        mWindow = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kWindowSize));
    mpWindowData = mWindow.get();
    if (!mpFile->Seek(start, FileInterface::kSeekBegin))
        return false;
    const int32_t got = std::max(mpFile->Read(mWindow.get(), wanted), 0);
    mWindowLength = got;
    if (mbEncrypted && start >= kMagicSize) {
        // Only full blocks were transformed; a short last block is stored as it is.
        for (int32_t at = 0; at + kCipherBlockSize <= got; at += kCipherBlockSize)
            TransformBlock(mWindow.get() + at, firstBlock++, false);
        mBlockNumber = firstBlock;
    }
    return got > position - start;
}

int32_t MetaStream::CipherRead(void *data, int32_t count) {
    if (count <= 0)
        return 0;
    auto *bytes = static_cast<uint8_t *>(data);
    int32_t done = 0;
    while (done < count && !mbFailed) {
        if (mReadPos < mWindowStart || mReadPos >= mWindowStart + mWindowLength) {
            // A large plain run skips the window.
            if (!mbEncrypted && count - done >= kWindowSize) {
                const int32_t wanted = std::min(count - done, GetBytesLeft());
                int32_t got = 0;
                if (wanted > 0 && mpFile->Seek(mReadPos, FileInterface::kSeekBegin))
                    got = std::max(mpFile->Read(bytes + done, wanted), 0);
                mReadPos += got;
                done += got;
                if (got < wanted || wanted == 0)
                    break;
                continue;
            }
            if (mReadPos >= mFileLength || !FillWindow(mReadPos))
                break;
        }
        const int32_t offset = mReadPos - mWindowStart;
        const int32_t take = std::min(count - done, mWindowLength - offset);
        if (take == 4)
            std::memcpy(bytes + done, mWindow.get() + offset, 4); // the common case: one number
        else
            std::memcpy(bytes + done, mWindow.get() + offset, static_cast<size_t>(take));
        done += take;
        mReadPos += take;
    }
    if (done < count) {
        // Nothing stale passes as data.
        std::memset(bytes + done, 0, static_cast<size_t>(count - done));
        Fail("read past the end");
    }
    return done;
}
