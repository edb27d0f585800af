#include "platform/QuickTime/MovieSound.h"

#include "platform/Audio/AudioLibraryLog.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace QuickTime {

MovieSound::MovieSound() {
    AudioLibraryLog::Route();
    if (!alcGetCurrentContext()) {
        ALCdevice *device = alcOpenDevice(nullptr);
        if (!device)
            return;
        ALCcontext *context = alcCreateContext(device, nullptr);
        if (!context || !alcMakeContextCurrent(context)) {
            if (context)
                alcDestroyContext(context);
            alcCloseDevice(device);
            return;
        }
        mOwnDevice = device;
        mOwnContext = context;
    }
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return;
    alGenBuffers(kBuffers, mBuffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source);
        return;
    }
    mSource = source;
    alSourcei(mSource, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(mSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < kBuffers; ++i)
        mFree[mFreeCount++] = mBuffers[i];
}

MovieSound::~MovieSound() {
    if (mSource) {
        alSourceStop(mSource);
        alSourcei(mSource, AL_BUFFER, 0);
        alDeleteSources(1, &mSource);
        alDeleteBuffers(kBuffers, mBuffers);
    }
    if (mOwnContext) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext *>(mOwnContext));
        alcCloseDevice(static_cast<ALCdevice *>(mOwnDevice));
    }
}

bool MovieSound::Queue(const int16_t *samples, int32_t frames, int32_t channels, int32_t rate) {
    if (!mSource || frames <= 0 || rate <= 0 || (channels != 1 && channels != 2))
        return false;
    Reclaim();
    if (mFreeCount == 0)
        return false;
    const ALuint buffer = mFree[mFreeCount - 1];
    const int32_t index = IndexOf(buffer);
    alGetError();
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples,
                 frames * channels * static_cast<ALsizei>(sizeof(int16_t)), rate);
    if (alGetError() != AL_NO_ERROR)
        return false;
    // Whether the block went in is judged by the queue's length: the error state may be another
    // thread's, as the game's sounds share the context.
    const int32_t before = SourceQueued();
    alSourceQueueBuffers(mSource, 1, &buffer);
    if (SourceQueued() != before + 1)
        return false;
    --mFreeCount;
    mBufferSeconds[index] = static_cast<double>(frames) / rate;
    ++mBlocksQueued;
    // A source that ran dry while playing has stopped, and OpenAL counts every block a stopped source
    // holds as played, this one too: the source starts again at once with it, after taking back the
    // blocks it played before it stopped.
    if (SourceState() == AL_STOPPED) {
        TakeBack(kBuffers - mFreeCount - 1);
        alSourcePlay(mSource);
    }
    return true;
}

int32_t MovieSound::Reclaim() {
    if (!mSource)
        return 0;
    ALint processed = 0;
    alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
    return TakeBack(processed);
}

int32_t MovieSound::TakeBack(int32_t count) {
    int32_t taken = 0;
    for (; taken < count && mFreeCount < kBuffers; ++taken) {
        // The name given back tells whether the call worked (the error state may be another thread's).
        ALuint buffer = 0;
        alSourceUnqueueBuffers(mSource, 1, &buffer);
        const int32_t index = IndexOf(buffer);
        if (index < 0 || mBufferSeconds[index] <= 0.0)
            break;
        mBufferSeconds[index] = 0.0;
        mFree[mFreeCount++] = buffer;
        ++mBlocksPlayed;
    }
    return taken;
}

int32_t MovieSound::IndexOf(uint32_t buffer) const {
    for (int32_t i = 0; i < kBuffers; ++i)
        if (buffer != 0 && mBuffers[i] == buffer)
            return i;
    return -1;
}

double MovieSound::SecondsQueued() const {
    // Summed afresh from the queued blocks: a running sum of additions and subtractions would keep a
    // rounding remainder after the last block, and the queue would never read empty.
    double seconds = 0.0;
    for (const double block : mBufferSeconds)
        seconds += block;
    return seconds;
}

void MovieSound::Play() {
    if (!mSource)
        return;
    const int32_t state = SourceState();
    if (state == AL_PLAYING)
        return;
    // A source that ran dry holds only what it played: played again, it would repeat it.
    if (state == AL_STOPPED)
        Reclaim();
    if (mFreeCount < kBuffers)
        alSourcePlay(mSource);
}

void MovieSound::Pause() {
    if (mSource)
        alSourcePause(mSource);
}

void MovieSound::Stop() {
    if (!mSource)
        return;
    // What OpenAL played counts; the rest is dropped unplayed.
    Reclaim();
    // Rewound rather than stopped: a stopped source would count the blocks queued next as played.
    alSourceRewind(mSource);
    alSourcei(mSource, AL_BUFFER, 0);
    mFreeCount = 0;
    for (int32_t i = 0; i < kBuffers; ++i) {
        mFree[mFreeCount++] = mBuffers[i];
        mBufferSeconds[i] = 0.0;
    }
}

int32_t MovieSound::SourceState() const {
    ALint state = AL_INITIAL;
    alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    return state;
}

int32_t MovieSound::SourceQueued() const {
    ALint queued = 0;
    alGetSourcei(mSource, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

bool MovieSound::IsSourcePlaying() const {
    return mSource && SourceState() == AL_PLAYING;
}

void MovieSound::SetVolume(float volume) {
    if (mSource)
        alSourcef(mSource, AL_GAIN, volume < 0.0f ? 0.0f : volume);
}

} // namespace QuickTime
