#pragma once
// Writes a movie file: pictures (RGB rows, top row first) encoded as MPEG-4 video and mono 16-bit
// sound, in a QuickTime container. Everything is encoded bit-exactly on one thread, so the same
// pictures and sound always give the same bytes. The file appears only when Finish succeeds
// (written under a temporary name, then renamed).
#include <cstdint>
#include <memory>
#include <string>

namespace QuickTime {

class MovieWriter {
public:
    MovieWriter();
    ~MovieWriter();
    MovieWriter(const MovieWriter &) = delete;
    MovieWriter &operator=(const MovieWriter &) = delete;

    // Starts a movie of the picture size (even numbers) and rate; sampleRate 0 writes no sound.
    bool Open(const std::string &path, int32_t width, int32_t height, int32_t framesPerSecond, int32_t sampleRate);
    // One picture of width x height x 3 bytes.
    bool AddPicture(const uint8_t *rgb);
    // Mono samples, in any number of calls.
    bool AddSound(const int16_t *samples, int32_t count);
    // Flushes the encoders, writes the file's index and puts the file in place.
    bool Finish();

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace QuickTime
