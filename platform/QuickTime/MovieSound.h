#pragma once
// A movie's sound through OpenAL: blocks of samples queued on one streaming source. It uses the
// process's current OpenAL context, or opens the default device for itself when there is none.
#include <cstdint>

namespace QuickTime {

class MovieSound {
public:
    MovieSound();
    ~MovieSound();
    MovieSound(const MovieSound &) = delete;
    MovieSound &operator=(const MovieSound &) = delete;

    // False when no OpenAL device or source could be had; the movie then plays silent.
    bool IsValid() const { return mSource != 0; }

    // Queues one block (interleaved for two channels); false when OpenAL refused it. A source that
    // ran dry while playing starts again with this block.
    bool Queue(const int16_t *samples, int32_t frames, int32_t channels, int32_t rate);
    // Takes back the blocks OpenAL has played; answers how many it took.
    int32_t Reclaim();
    // Whether a block can be queued now (after Reclaim).
    bool HasRoom() const { return mFreeCount > 0; }
    // Seconds of queued sound not yet played: exactly 0 once every queued block has been taken back.
    double SecondsQueued() const;
    // Plays what is queued and not yet played; Pause holds it; Stop drops every block.
    void Play();
    void Pause();
    void Stop();
    bool IsSourcePlaying() const;
    void SetVolume(float volume);

    // Blocks queued and blocks played since the sound was made.
    int32_t BlocksQueued() const { return mBlocksQueued; }
    int32_t BlocksPlayed() const { return mBlocksPlayed; }

private:
    static constexpr int32_t kBuffers = 16;

    // Takes back up to count blocks from the head of the queue, as played; answers how many it took.
    int32_t TakeBack(int32_t count);
    // The buffer's place in mBuffers; -1 for a name not of this sound.
    int32_t IndexOf(uint32_t buffer) const;
    int32_t SourceState() const;
    int32_t SourceQueued() const;

    void *mOwnDevice = nullptr;
    void *mOwnContext = nullptr;
    uint32_t mSource = 0;
    uint32_t mBuffers[kBuffers] = {};
    // The buffer names free for queueing, as a stack.
    uint32_t mFree[kBuffers] = {};
    int32_t mFreeCount = 0;
    // The length of each buffer's block (by its place in mBuffers), 0 while the buffer is free.
    double mBufferSeconds[kBuffers] = {};
    int32_t mBlocksQueued = 0;
    int32_t mBlocksPlayed = 0;
};

} // namespace QuickTime
