#pragma once
// A movie file opened for playing: its pictures and sound, decoded in file order. Pictures come out
// as RGBA rows (top row first) of the movie's own size, sound as signed 16-bit samples, interleaved
// for stereo, at the movie's own rate. One thread at a time uses a movie.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QuickTime {

class Movie {
public:
    // Whether this build can decode movies at all (builds without FFmpeg cannot).
    static bool Available();
    // The movie in the file open as descriptor (read through it alone; the movie takes it over and
    // closes it), named path in its lines. Null when descriptor is -1, there being no such file (a
    // debug line), or when the file cannot be read or holds neither pictures nor sound (an error
    // line naming the file).
    static std::unique_ptr<Movie> Open(int descriptor, const std::string &path);
    ~Movie();
    Movie(const Movie &) = delete;
    Movie &operator=(const Movie &) = delete;

    // The pictures' own size (0 x 0 for a movie without pictures).
    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    // Whether the movie has pictures to show.
    bool HasVisualTrack() const { return mVideoStream >= 0; }
    bool HasSoundTrack() const { return mAudioStream >= 0; }
    // In seconds.
    double Duration() const { return mDuration; }
    // The sound's format (0 without sound): 1 or 2 channels.
    int32_t SoundRate() const { return mSoundRate; }
    int32_t SoundChannels() const { return mSoundChannels; }

    struct Picture {
        std::vector<uint8_t> rgba;
        double time = 0.0;
    };
    struct Sound {
        std::vector<int16_t> samples;
        double time = 0.0;
    };
    enum class Output { kPicture, kSound, kEnd };
    // Decodes until the next picture or block of sound, which goes into the output of that kind;
    // kEnd once everything has come out (a broken packet is passed over, and the first one of a movie
    // is reported as an error line naming the file).
    Output Read(Picture &picture, Sound &sound);
    // Back to the start; false when the file cannot seek.
    bool Rewind();

private:
    struct Decoder;
    Movie();
    // False with the reason when the file cannot be played.
    bool Setup(const char *&reason);
    void ReportDamage(const char *what);
    bool Receive(Decoder &decoder, Output kind, Picture &picture, Sound &sound);

    struct State;
    std::unique_ptr<State> mState;
    int32_t mVideoStream = -1;
    int32_t mAudioStream = -1;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mSoundRate = 0;
    int32_t mSoundChannels = 0;
    double mDuration = 0.0;
    bool mDraining = false;
    std::string mPath;
    bool mDamageReported = false;
};

} // namespace QuickTime
