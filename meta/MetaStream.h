#pragma once
// The stream of every resource file, save game and version file. A file is the magic ("NIBM"
// plain, "SEBM" enciphered), a header of class versions (int32 count; per class its engine type
// name as a string and its uint32 version checksum) and the body the serializers wrote, every
// multi-byte value little-endian. Everything after the magic of an enciphered file lies in 64-byte
// blocks, block n counted from the byte after the magic: Blowfish when n is a multiple of 64, else
// stored as it is when n is a multiple of 100, else every byte inverted; a last block of fewer than
// 64 bytes is stored as it is.
//
// Writing collects the body in memory; Close writes magic, header and enciphered body to a
// temporary file beside the target and then puts it in the target's place, so a failed write
// never costs the file that was there. A target whose folder may not be written is written into the
// file system's fallback folder (the user directory) instead; a file that cannot be written at all
// is named once a run on the log, with its folder, the reason and who asked. Reading goes through a
// window of whole cipher blocks, so positions, blocks and seeks work alike on plain and enciphered
// files.
//
// A read stream checks what it reads: counts and lengths larger than the rest of the file, and
// reads past its end, mark the stream failed (with a console line on the "FileSystem" channel);
// from then on reads deliver zero bytes, so loops over counts end and nothing stale passes as data.
#include <cstdint>
#include <memory>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Shared/Elements/ByteOrder.h"
#include "core/SimpleDCArray.h"
#include "core/StdAllocator.h"
#include "core/String.h"
#include "meta/Blowfish.h"
#include "meta/MetaClassDescription.h"
#include "meta/d_bool.h"

class FileInterface;
class SerializedVersionInfo;

class MetaStream {
public:
    enum Mode : int32_t {
        eMode_Read = 0,
        eMode_Write = 1,
    };

    static constexpr uint32_t kPlainMagic = 0x4D42494E;      // "NIBM"
    static constexpr uint32_t kEncipheredMagic = 0x4D424553; // "SEBM"
    static constexpr int32_t kCipherBlockSize = 64;

    struct BlockInfo {
        // Writing: the position of the block's size field; reading: the position of its end.
        int32_t mPosition = 0;
    };

    struct MetaVersionInfo {
        String mTypeName;
        uint32_t mVersionCrc = 0;
    };

    MetaStream();
    ~MetaStream();
    MetaStream(const MetaStream &) = delete;
    MetaStream &operator=(const MetaStream &) = delete;

    // Binds the stream to a file: mode eMode_Read finds it through the file system and reads its
    // header; eMode_Write prepares the temporary file. The flags are not used.
    bool Open(const String &name, int32_t mode, int32_t flags = 0);
    // Binds the stream to memory for writing: Close produces the bytes the file would hold into
    // `bytes` (replacing what it held), and no file is made. For a copy of an object kept to be
    // written later by whoever may not touch the object itself.
    bool OpenInMemory(std::vector<uint8_t> &bytes);
    // Finishes the stream; writing produces the final file. True also when nothing was open.
    bool Close();

    // Writes or reads count bytes by the stream's mode; answers the bytes transferred. Bytes that
    // fit the body's room (writing) or lie in the window (reading) are copied here; the rest goes
    // the long way.
    int32_t serialize_bytes(void *data, int32_t count) {
        if (count <= 0 || !data)
            return 0;
        if (mMode == eMode_Write) {
            if (mWritePos <= mBodySize && count <= mBodyCapacity - mWritePos) {
                std::memcpy(mpBody + mWritePos, data, static_cast<size_t>(count));
                mWritePos += count;
                if (mWritePos > mBodySize)
                    mBodySize = mWritePos;
                return count;
            }
            return WriteBody(data, count);
        }
        if (!mbFailed && mReadPos >= mWindowStart && count <= mWindowStart + mWindowLength - mReadPos) {
            std::memcpy(data, mpWindowData + (mReadPos - mWindowStart), static_cast<size_t>(count));
            mReadPos += count;
            return count;
        }
        return CipherRead(data, count);
    }
    // An int32 length, then the bytes. Reading a length of 0 leaves the text as it was.
    MetaStream &serialize_String(String &text);
    // One byte, '1' for true and '0' for false; only '1' reads as true.
    MetaStream &serialize_bool(d_bool &value);
    MetaStream &serialize_float(float &value) { return serialize_number(value); }
    // An integer or floating-point value in its own width, little-endian in the file.
    template <typename T> MetaStream &serialize_number(T &value) {
        static_assert(std::is_arithmetic_v<T>, "numbers only");
        T copy = value;
        ByteOrder::SwapElements(&copy, sizeof(T), 1);
        serialize_bytes(&copy, static_cast<int32_t>(sizeof(T)));
        if (mMode == eMode_Read) {
            ByteOrder::SwapElements(&copy, sizeof(T), 1);
            value = copy;
        }
        return *this;
    }

    // A block is an int32 size that counts its own four bytes, then the content. Reading ends a
    // block at its recorded end, however much its content consumed.
    void BeginBlock();
    void EndBlock();
    void SkipToEndOfCurrentBlock();

    // Writing: the position in the body (0 after Open); reading: the position in the file.
    int32_t GetPos() const { return mMode == eMode_Write ? mWritePos : mReadPos; }
    // whence 0 from the start, 1 from the position, 2 from the end. Reading refuses positions
    // outside the file.
    bool Seek(int32_t offset, int32_t whence);
    void Advance(int32_t count) { Seek(count, 1); }

    // The header entry of the name, compared exactly; null when there is none.
    MetaVersionInfo *FindVersionInfo(std::string_view typeName);
    // The header entry of the class's engine type name; the answer is remembered per description
    // until the header changes.
    MetaVersionInfo *FindVersionInfo(const MetaClassDescription *pClass) {
        const ClassVersion &slot = mClassVersions[ClassVersionSlot(pClass)];
        if (slot.Matches(pClass))
            return slot.mIndex >= 0 && slot.mIndex < mVersionInfo.mSize ? &mVersionInfo.mpStorage[slot.mIndex]
                                                                          : nullptr;
        return LookUpClassVersion(pClass);
    }
    // Adds the class's compiled layout to the header unless its name is there already.
    void AddVersionInfo(const MetaClassDescription *pClass, const SerializedVersionInfo &info) {
        const ClassVersion &slot = mClassVersions[ClassVersionSlot(pClass)];
        if (slot.Matches(pClass) && slot.mIndex >= 0 && slot.mIndex < mVersionInfo.mSize)
            return;
        AddClassVersion(pClass, info);
    }
    // Adds the class's name and checksum to the header unless the name is there already.
    void AddVersionInfo(const SerializedVersionInfo &info);
    void AddVersionInfo(std::string_view typeName, uint32_t versionCrc);

    // Reading: the bytes between the position and the end of the file.
    int32_t GetBytesLeft() const { return mReadPos < mFileLength ? mFileLength - mReadPos : 0; }
    // Reading: whether count items of at least minBytesEach bytes can still be in the file. A count
    // below 0 or beyond the rest of the file fails the stream with a console line naming what.
    // Items that may take no bytes at all are limited to kMaxCountWithoutData.
    bool CheckCount(int32_t count, int32_t minBytesEach, const char *what);
    static constexpr int32_t kMaxCountWithoutData = 65536;
    bool HasFailed() const { return mbFailed; }
    // Marks the stream failed and says so on the console, once. A write stream that failed writes
    // nothing at Close, which answers false.
    void Fail(const char *reason);

    // The cipher layer between serialize_bytes and the file.
    void ResetCipher();
    int32_t CipherWrite(const void *data, int32_t count);
    int32_t CipherRead(void *data, int32_t count);

    FileInterface *mpFile = nullptr;
    // Reading: the name as the file system resolved it; writing: the target's full path.
    String mFileName;
    // The name given to Open; writing keeps its file-name part.
    String mName;
    String mTempName;
    int32_t mMode = eMode_Read;
    bool mbWriteBack = false;
    SimpleDCArray<BlockInfo> mBlockStack;
    SimpleDCArray<MetaVersionInfo> mVersionInfo;
    String mWorkingDirectory;
    bool mbEncrypted = false;
    Blowfish mBlowfish;

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using ByteBuffer = std::vector<uint8_t, StdAllocator<uint8_t>>;

    bool OpenForWriting();
    // Creates a temporary file of a fresh name in the folder; false with the system's error number
    // (EEXIST when every name tried was taken) when none could be made; leadsOut is set when the
    // folder lies, or leads by a link, out of the folders the game writes.
    bool CreateTempFile(const String &folder, int &error, bool &leadsOut);
    bool OpenForReading();
    bool CloseWrite();
    bool ReadHeader();
    void ForgetHeader();
    bool FillWindow(int32_t position);
    void TransformBlock(uint8_t *block, int32_t number, bool encipher) const;
    void FlushOutput();
    int32_t WriteBody(const void *data, int32_t count);
    void GrowBody(int64_t needed);
    void ReleaseBody();
    void ForgetClassVersions();
    MetaVersionInfo *LookUpClassVersion(const MetaClassDescription *pClass);
    void AddClassVersion(const MetaClassDescription *pClass, const SerializedVersionInfo &info);

    // The cipher blocks of the file being produced.
    uint8_t mBlockBuffer[kCipherBlockSize] = {};
    int32_t mBlockNumber = 0;
    int32_t mBlockIndex = 0;
    bool mbCipherWrite = false;

    // Reading.
    int32_t mFileLength = 0;
    int32_t mReadPos = 0;
    int32_t mWindowStart = 0;
    int32_t mWindowLength = 0;
    // The window's bytes are read over, never cleared first.
    std::unique_ptr<uint8_t[]> mWindow;
    // mWindow's bytes, null while it has none.
    uint8_t *mpWindowData = nullptr;
    bool mbFailed = false;

    // Writing: the body, grown by doubling.
    uint8_t *mpBody = nullptr;
    int32_t mBodySize = 0;
    int32_t mBodyCapacity = 0;
    int32_t mWritePos = 0;
    ByteBuffer mOutput;
    bool mbOutputFailed = false;
    // The system's error number of the failed write.
    int mOutputError = 0;
    String mTempPath;
    // The folder of the temporary and its target, opened confined while a write goes on (-1: none).
    int mTempFolder = -1;
    void ForgetTempFolder();
    // Writing into memory: where Close puts the bytes (null: into the file).
    std::vector<uint8_t> *mpMemoryTarget = nullptr;

    std::unordered_map<String, int32_t, NameHash, std::equal_to<>> mVersionIndex;
    // The header entries asked for last: objects of a few classes alternate while a file is read
    // or written, and these answer without hashing the name.
    int32_t mRecentVersions[4] = {-1, -1, -1, -1};
    int32_t mNextRecent = 0;
    // The header entry per class description (-1: none), in slots picked by the description's
    // address; the type name's address is kept too, so that a reused address does not match.
    struct ClassVersion {
        const MetaClassDescription *mpClass = nullptr;
        const char *mpTypeName = nullptr;
        int32_t mIndex = -1;
        bool Matches(const MetaClassDescription *pClass) const {
            return mpClass == pClass && mpTypeName == pClass->mpTypeName;
        }
    };
    static constexpr int32_t kClassVersionSlots = 64;
    ClassVersion mClassVersions[kClassVersionSlots];
    static size_t ClassVersionSlot(const MetaClassDescription *pClass) {
        const auto address = reinterpret_cast<uintptr_t>(pClass);
        return static_cast<size_t>((address >> 4) ^ (address >> 10)) & (kClassVersionSlots - 1);
    }
};

// Loading code calls this when what it read had to be changed (an older class layout remapped,
// data renamed or repaired). Nothing listens yet.
void OnObjectModified(MetaStream *stream);
