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
    alGetError();
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples,
                 frames * channels * static_cast<ALsizei>(sizeof(int16_t)), rate);
    alSourceQueueBuffers(mSource, 1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return false;
    --mFreeCount;
    const double seconds = static_cast<double>(frames) / rate;
    for (int32_t i = 0; i < kBuffers; ++i)
        if (mBuffers[i] == buffer)
            mBufferSeconds[i] = seconds;
    mQueuedSeconds += seconds;
    ++mBlocksQueued;
    return true;
}

int32_t MovieSound::Reclaim() {
    if (!mSource)
        return 0;
    ALint processed = 0;
    alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
    int32_t taken = 0;
    for (; taken < processed; ++taken) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(mSource, 1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            break;
        for (int32_t i = 0; i < kBuffers; ++i)
            if (mBuffers[i] == buffer) {
                mQueuedSeconds -= mBufferSeconds[i];
                mBufferSeconds[i] = 0.0;
            }
        mFree[mFreeCount++] = buffer;
        ++mBlocksPlayed;
    }
    if (mQueuedSeconds < 0.0)
        mQueuedSeconds = 0.0;
    return taken;
}

double MovieSound::SecondsQueued() const {
    return mQueuedSeconds;
}

void MovieSound::Play() {
    if (mSource && !IsSourcePlaying())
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
    alSourceStop(mSource);
    alSourcei(mSource, AL_BUFFER, 0);
    mFreeCount = 0;
    for (int32_t i = 0; i < kBuffers; ++i) {
        mFree[mFreeCount++] = mBuffers[i];
        mBufferSeconds[i] = 0.0;
    }
    mQueuedSeconds = 0.0;
}

bool MovieSound::IsSourcePlaying() const {
    if (!mSource)
        return false;
    ALint state = AL_STOPPED;
    alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void MovieSound::SetVolume(float volume) {
    if (mSource)
        alSourcef(mSource, AL_GAIN, volume < 0.0f ? 0.0f : volume);
}

} // namespace QuickTime
