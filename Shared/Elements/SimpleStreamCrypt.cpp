/*
 * XORs bytes with a rolling 8-bit key on their way between the caller's buffer and the inner
 * stream. XOR undoes itself, so Scramble serves both directions. Read and Write advance the same
 * mKey, set once at construction, so the bytes have to pass in file order, starting right after
 * the tag; the tag itself does not move the key.
 */
#include "Shared/Elements/SimpleStreamCrypt.h"

#include "Shared/Elements/PlistPrefs.h"
#include "Shared/Elements/TovikExceptions.h"

#include <cstdint>
#include <mutex>

namespace Tovik {
namespace {

// Used when the preferences do not set the start value.
constexpr int32_t kDefaultStartKey = 0x96;

} // namespace

int32_t SimpleStreamCrypt::StartKey() {
    // Read again only when the settings changed.
    static std::mutex mutex;
    static uint32_t readUnder = 0; // PlistPrefs::Generation() + 1; 0: not read yet
    static int32_t start = kDefaultStartKey;
    const uint32_t generation = PlistPrefs::Generation() + 1;
    // One lock covers readUnder and start, so no thread can pair a new generation with the old
    // value.
    std::lock_guard<std::mutex> lock(mutex);
    if (readUnder != generation) {
        int32_t value = kDefaultStartKey;
        PlistPrefs::Get().GetInt("streams", "scrambleStart", &value, kDefaultStartKey, true);
        start = value & 0xFF;
        readUnder = generation;
    }
    return start;
}

SimpleStreamCrypt::SimpleStreamCrypt() : mKey(StartKey()) {}

SimpleStreamCrypt::~SimpleStreamCrypt() = default;

void SimpleStreamCrypt::Scramble(const uint8_t *in, uint8_t *out, int32_t count, int32_t &key) {
    int32_t k = key & 0xFF;
    for (int32_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(in[i] ^ k);
        // Rotates left by one bit, the top bit coming back at the bottom: 0x96 becomes 0x2D. After
        // eight bytes the key is back at its first value.
        k = ((k << 1) | (k >> 7)) & 0xFF;
    }
    // The key is handed back so that the next call continues the sequence: blocks of 3 and 5 bytes
    // give the same result as one of 8.
    key = k;
}

void SimpleStreamCrypt::WriteHeader() {
    if (!mInner)
        throw noStream();
    // Lowest byte first, whatever the machine's byte order: 0x79, 0x72, 0x63, 0x73.
    const uint8_t tag[4] = {kTag & 0xFF, (kTag >> 8) & 0xFF, (kTag >> 16) & 0xFF, kTag >> 24};
    mInner->Write(tag, sizeof(tag), nullptr);
}

int32_t SimpleStreamCrypt::Write(const void *data, int32_t count, int32_t *done) {
    if (!mInner)
        throw noStream();
    if (count <= 0 || !data) {
        if (done)
            *done = 0;
        return 0;
    }
    // The caller's data is const, so it is scrambled in the scratch buffer.
    GrowScratch(count);
    Scramble(static_cast<const uint8_t *>(data), mScratch, count, mKey);
    return mInner->Write(mScratch, count, done);
}

int32_t SimpleStreamCrypt::Read(void *buffer, int32_t count, int32_t *done) {
    if (!mInner)
        throw noStream();
    if (count <= 0 || !buffer) {
        if (done)
            *done = 0;
        return 0;
    }
    GrowScratch(count);
    int32_t got = mInner->Read(mScratch, count, done);
    // The count is forced into 0 to count, so Scramble stays within both buffers.
    if (got < 0)
        got = 0;
    if (got > count)
        got = count;
    // Only the bytes that arrived are unscrambled, so the key stays in step with the file.
    Scramble(mScratch, static_cast<uint8_t *>(buffer), got, mKey);
    return got;
}

} // namespace Tovik
