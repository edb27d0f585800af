#pragma once
// A movie player: opens one movie file, shows it over the game's area and plays it, and reports how
// far it got. Reference counted: the object is deleted by the Release that drops the count to 0.
#include <cstdint>

namespace Tovik {

class MoviePlayer {
public:
    // getStatus: no movie or an error (also before openFile), opened or playing, ended, skipped.
    static constexpr int32_t kNoMovie = -1;
    static constexpr int32_t kSkipped = 0;
    static constexpr int32_t kPlaying = 1;
    static constexpr int32_t kEnded = 2;

    // play's skip flags: what the user may skip the movie with. A key other than Escape, Return and
    // Space skips when any of the key flags is set.
    static constexpr int32_t kSkipClick = 1;
    static constexpr int32_t kSkipEscape = 2;
    static constexpr int32_t kSkipReturn = 4;
    static constexpr int32_t kSkipSpace = 8;
    static constexpr int32_t kSkipOtherKey = 16;

    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    // 1 opened, 0 no such file, -1 not a movie.
    virtual int32_t openFile(const char *path) = 0;
    // Show the movie at the largest scale minimum + 0.5 k below maximum that fits the area (0: 1.5
    // and 100).
    virtual void setNiceScaling(float minimum, float maximum) = 0;
    // Show the movie as large as fits the area.
    virtual void setScaleToFit() = 0;
    virtual void show() = 0;
    virtual void gotoPosterFrame() = 0;
    virtual void gotoBeginning() = 0;
    virtual void play(int32_t skipFlags) = 0;
    virtual int32_t getStatus() = 0;
    virtual void stop() = 0;
    virtual void setVolume(float volume) = 0;

protected:
    virtual ~MoviePlayer() = default;
};

} // namespace Tovik
