#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/Window.h"
#include "platform/QuickTime/Movie.h"
#include "platform/QuickTime/MovieSound.h"
#include "platform/QuickTime/MovieView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tools/movie/MovieContent.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Last: the X headers define names (None, Bool, Status) that others use.
#ifdef MOVIE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef CurrentTime
#endif

namespace {

// The movie in the file at path, opened as the engine's callers open it and handed over.
std::unique_ptr<QuickTime::Movie> OpenMovie(const std::string &path) {
    return QuickTime::Movie::Open(path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC), path);
}

const std::string kSampleMovie = std::string(MOVIE_SAMPLE_FOLDER) + "/intro1.mov";

// Longer than a two-second movie's play takes anywhere, even under the PowerPC emulator on a busy
// machine: a play still running then is hung.
constexpr std::chrono::seconds kPlayHang(120);

// Waits, polling, while the view plays, up to kPlayHang.
void WaitWhilePlaying(const QuickTime::MovieView &view, std::chrono::steady_clock::time_point start) {
    while (view.IsPlaying() && std::chrono::steady_clock::now() - start < kPlayHang)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Polls until the condition holds, up to kPlayHang; answers the condition.
bool WaitUntil(const std::function<bool()> &condition) {
    const auto start = std::chrono::steady_clock::now();
    while (!condition()) {
        if (std::chrono::steady_clock::now() - start > kPlayHang)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// FNV-1a over bytes, and over 16-bit samples taken low byte first, so every byte order hashes alike.
uint64_t HashBytes(uint64_t hash, const uint8_t *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}
uint64_t HashSamples(uint64_t hash, const std::vector<int16_t> &samples) {
    for (const int16_t sample : samples) {
        const uint16_t bits = static_cast<uint16_t>(sample);
        const uint8_t bytes[2] = {static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8)};
        hash = HashBytes(hash, bytes, 2);
    }
    return hash;
}
constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The window's pixels as the display shows them: RGBA rows, top row first.
#ifdef MOVIE_X11
bool ReadWindow(const Cocoa::Window &window, int32_t width, int32_t height, std::vector<uint8_t> &rgba) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window.Native(), &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XSync(display, False);
    XImage *image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image) {
        rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                uint8_t *out = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
                out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
                out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
                out[2] = static_cast<uint8_t>(pixel & image->blue_mask);
                out[3] = 255;
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}
#else
bool ReadWindow(const Cocoa::Window &, int32_t, int32_t, std::vector<uint8_t> &) {
    return false;
}
#endif

} // namespace

TEST(Movie, TheSampleIntroDecodesToItsPicturesAndTone) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    std::unique_ptr<QuickTime::Movie> movie = OpenMovie(kSampleMovie);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->Width(), 160);
    EXPECT_EQ(movie->Height(), 120);
    EXPECT_TRUE(movie->HasVisualTrack());
    EXPECT_TRUE(movie->HasSoundTrack());
    EXPECT_EQ(movie->SoundRate(), 22050);
    EXPECT_EQ(movie->SoundChannels(), 1);
    EXPECT_NEAR(movie->Duration(), 2.0, 0.01);

    QuickTime::Movie::Picture picture;
    QuickTime::Movie::Sound sound;
    int32_t pictures = 0;
    size_t samples = 0;
    double lastTime = -1.0;
    std::vector<uint8_t> first;
    uint64_t picturesHash = kFnvStart, soundHash = kFnvStart;
    for (QuickTime::Movie::Output out; (out = movie->Read(picture, sound)) != QuickTime::Movie::Output::kEnd;) {
        if (out == QuickTime::Movie::Output::kPicture) {
            EXPECT_GT(picture.time, lastTime) << "pictures come out in time order";
            lastTime = picture.time;
            if (pictures++ == 0)
                first = picture.rgba;
            picturesHash = HashBytes(picturesHash, picture.rgba.data(), picture.rgba.size());
        } else {
            samples += sound.samples.size();
            soundHash = HashSamples(soundHash, sound.samples);
        }
    }
    EXPECT_EQ(pictures, 24);
    EXPECT_EQ(samples, 44100u);
    // Every build decodes the same pixels and samples, the PowerPC ones included.
    EXPECT_EQ(picturesHash, 0x28D944D13185F745ull);
    EXPECT_EQ(soundHash, 0x359DF59EC6DC1DACull);

    // The first picture is the rendered one, up to the encoding's loss.
    MovieContent::Settings settings;
    std::vector<uint8_t> rgb;
    MovieContent::RenderPicture(settings, 0, rgb);
    ASSERT_EQ(first.size(), 160u * 120u * 4u);
    double error = 0.0;
    for (size_t i = 0; i < 160u * 120u; ++i)
        for (int c = 0; c < 3; ++c)
            error += std::abs(int(first[i * 4 + c]) - int(rgb[i * 3 + c]));
    EXPECT_LT(error / (160.0 * 120.0 * 3.0), 4.0);

    // Rewinding reads the movie again from its first picture.
    ASSERT_TRUE(movie->Rewind());
    QuickTime::Movie::Output out;
    while ((out = movie->Read(picture, sound)) == QuickTime::Movie::Output::kSound) {
    }
    ASSERT_EQ(out, QuickTime::Movie::Output::kPicture);
    EXPECT_EQ(picture.rgba, first);
}

TEST(Movie, FilesThatAreNoMoviesDoNotOpen) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    ScratchFolder folder;
    ScratchFolder::Write("notes.mov", "these are words, not pictures");
    LogCapture log;
    EXPECT_EQ(OpenMovie("notes.mov"), nullptr);
    EXPECT_EQ(OpenMovie("missing.mov"), nullptr);
    EXPECT_EQ(OpenMovie(""), nullptr);
    // A file that is there but cannot be played is the author's to know; an absent one is optional.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "ERROR [Movie] The movie \"notes.mov\" cannot be played: it is not a movie file.",
                               "DEBUG [Movie] There is no movie \"missing.mov\"."}));
}

TEST(Movie, DamagedMoviesAreErrorsNamingTheFile) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    std::ifstream in(kSampleMovie, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 50000u);
    ScratchFolder folder;
    ScratchFolder::Write("cut.mov", whole.substr(0, whole.size() / 2));
    // Bytes of a chunk of pictures (the sound's chunks hold plain samples, which no check can tell).
    std::string flipped = whole;
    for (size_t i = 0; i < 20; ++i)
        flipped[49500 + i * 7] = static_cast<char>(~flipped[49500 + i * 7]);
    ScratchFolder::Write("flipped.mov", flipped);
    LogCapture log;
    EXPECT_EQ(OpenMovie("cut.mov"), nullptr);
    std::unique_ptr<QuickTime::Movie> movie = OpenMovie("flipped.mov");
    ASSERT_NE(movie, nullptr) << "its index is whole";
    QuickTime::Movie::Picture picture;
    QuickTime::Movie::Sound sound;
    while (movie->Read(picture, sound) != QuickTime::Movie::Output::kEnd) {
    }
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "ERROR [Movie] The movie \"cut.mov\" cannot be played: it is not a movie file.",
                               "ERROR [Movie] The movie \"flipped.mov\" is damaged: a picture cannot be decoded."}))
        << "each once";
}

TEST(MovieWriter, TheSampleIntroIsRemadeByteForByte) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    ScratchFolder folder;
    ASSERT_TRUE(MovieContent::WriteMovie("intro1.mov", MovieContent::Settings{}));
    EXPECT_FALSE(std::filesystem::exists("intro1.mov.tmp"));
    const std::string made = ReadFile("intro1.mov");
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made == ReadFile(kSampleMovie)) << "the sample's movie is what the tool writes";

    // A movie of another size and without sound.
    MovieContent::Settings silent;
    silent.width = 64;
    silent.height = 48;
    silent.frames = 3;
    silent.sampleRate = 0;
    ASSERT_TRUE(MovieContent::WriteMovie("silent.mov", silent));
    std::unique_ptr<QuickTime::Movie> movie = OpenMovie("silent.mov");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->Width(), 64);
    EXPECT_FALSE(movie->HasSoundTrack());

    // A link planted under the temporary's name is passed over, not written through.
    std::filesystem::create_symlink("victim.txt", "linked.mov.tmp");
    ASSERT_TRUE(MovieContent::WriteMovie("linked.mov", silent));
    EXPECT_FALSE(std::filesystem::exists("victim.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink("linked.mov.tmp"));
    EXPECT_FALSE(std::filesystem::exists("linked.mov.tmp1"));
    EXPECT_EQ(ReadFile("linked.mov"), ReadFile("silent.mov"));

    // Bad sizes write nothing.
    silent.width = 63;
    EXPECT_FALSE(MovieContent::WriteMovie("odd.mov", silent));
    EXPECT_FALSE(std::filesystem::exists("odd.mov"));
    EXPECT_FALSE(std::filesystem::exists("odd.mov.tmp"));
}

TEST(MovieSound, OnceEveryBlockHasPlayedNothingIsQueued) {
    // Block lengths in frames at 22050 a second whose seconds, summed and then taken off again,
    // leave a rounding remainder in the order they are queued and played: all queued at once; the
    // sample movie's blocks queued a little ahead of the playing in batches, each played out before
    // the next comes (as when a busy machine holds back the decoding or the mixing, and the source
    // runs dry); and kept ahead, so that takings back and queueings interleave as the timing falls.
    struct Case {
        const char *name;
        std::vector<int32_t> frames;
        double ahead; // seconds queued ahead; 0: all at once
        bool batches; // the next blocks wait until the source ran dry
    };
    const std::vector<int32_t> movie = {2048, 2048, 2048, 2048, 1024, 2048, 2048, 2048, 2048, 1024, 2048, 2048,
                                        2048, 2048, 1024, 2048, 2048, 2048, 2048, 1024, 2048, 2048, 2048, 1092};
    const Case cases[] = {
        {"a block and a short one", {1024, 100}, 0.0, false},
        {"a long block between two", {1024, 4410, 1024}, 0.0, false},
        {"the sample movie's blocks, in batches", movie, 0.2, true},
        {"the sample movie's blocks, kept ahead", movie, 0.2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuickTime::MovieSound sound;
        if (!sound.IsValid())
            GTEST_SKIP() << "no OpenAL device";
        const std::vector<int16_t> silence(4410, 0);
        size_t next = 0;
        bool refused = false;
        const auto queueAhead = [&] {
            sound.Reclaim();
            if (c.batches && sound.BlocksPlayed() != sound.BlocksQueued())
                return;
            while (!refused && next < c.frames.size() && sound.HasRoom() &&
                   (c.ahead <= 0.0 || sound.SecondsQueued() < c.ahead))
                refused = !sound.Queue(silence.data(), c.frames[next++], 1, 22050);
        };
        queueAhead();
        const auto started = std::chrono::steady_clock::now();
        sound.Play();
        const int32_t count = static_cast<int32_t>(c.frames.size());
        EXPECT_TRUE(WaitUntil([&] {
            queueAhead();
            return refused || sound.BlocksPlayed() == count;
        })) << "played " << sound.BlocksPlayed() << " of " << count;
        EXPECT_FALSE(refused) << "block " << next << " was refused";
        EXPECT_EQ(sound.BlocksQueued(), count);
        EXPECT_EQ(sound.SecondsQueued(), 0.0) << "the queue reads empty";
        // Played, not merely counted played: the mixer takes the sound's time, less what it catches up
        // at once after a busy machine held it back (half of it leaves room for much of that).
        if (c.ahead > 0.0) {
            double seconds = 0.0;
            for (const int32_t frames : c.frames)
                seconds += frames / 22050.0;
            EXPECT_GE(SecondsSince(started), 0.5 * seconds) << "every block was played";
        }
    }
}

TEST(MovieSound, ABlockQueuedAfterTheSourceRanDryOrWasStoppedIsPlayedInFull) {
    // A block of a second: played, it takes at least half of that (the mixer may catch up some at
    // once after a busy machine held it back); counted played without being played, it would be
    // taken back at once.
    const std::vector<int16_t> block(22050, 0);
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "ran dry");
        QuickTime::MovieSound sound;
        if (!sound.IsValid())
            GTEST_SKIP() << "no OpenAL device";
        ASSERT_TRUE(sound.Queue(block.data(), 441, 1, 22050));
        sound.Play();
        if (stopped) {
            sound.Stop();
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !sound.IsSourcePlaying(); })) << "the source runs dry";
            EXPECT_EQ(sound.Reclaim(), 1);
        }
        const int32_t playedBefore = sound.BlocksPlayed();
        const auto queued = std::chrono::steady_clock::now();
        ASSERT_TRUE(sound.Queue(block.data(), 22050, 1, 22050));
        if (stopped) {
            EXPECT_EQ(sound.Reclaim(), 0) << "nothing plays before Play";
            EXPECT_GT(sound.SecondsQueued(), 0.0);
            sound.Play();
        }
        EXPECT_TRUE(WaitUntil([&] {
            sound.Reclaim();
            return sound.SecondsQueued() == 0.0;
        }));
        EXPECT_GE(SecondsSince(queued), 0.5) << "the block was played";
        EXPECT_EQ(sound.BlocksPlayed(), playedBefore + 1);
    }
}

TEST(MovieView, WithoutAWindowTheMoviePlaysByTheClockAndItsSoundReachesOpenAL) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    std::unique_ptr<QuickTime::Movie> movie = OpenMovie(kSampleMovie);
    ASSERT_NE(movie, nullptr);
    QuickTime::MovieView view(nullptr, QuickTime::Rect{0, 0, 160, 120});
    view.SetMovie(movie.get());
    const auto start = std::chrono::steady_clock::now();
    view.Start();
    EXPECT_TRUE(view.IsPlaying());
    WaitWhilePlaying(view, start);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(view.IsPlaying()) << "the play ends";
    // However slow the machine, the play never ends before the movie's two seconds have passed.
    EXPECT_GE(seconds, 1.9) << "the movie takes its time";
    EXPECT_GE(view.CurrentTime(), 2.0);
    EXPECT_EQ(view.PicturesShown(), 0) << "nothing to draw into";
    EXPECT_GT(view.SoundBlocksQueued(), 0);
    EXPECT_EQ(view.SoundBlocksPlayed(), view.SoundBlocksQueued()) << "OpenAL played every block";
}

TEST(MovieView, APictureDrawnInTheWindowMatchesTheDecodedOne) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
#ifndef MOVIE_X11
    GTEST_SKIP() << "the window cannot be read back without X11";
#endif
    std::unique_ptr<QuickTime::Movie> movie = OpenMovie(kSampleMovie);
    ASSERT_NE(movie, nullptr);
    // The decoded pictures, to compare with.
    std::unique_ptr<QuickTime::Movie> reference = OpenMovie(kSampleMovie);
    QuickTime::Movie::Picture decoded;
    QuickTime::Movie::Sound sound;
    while (reference->Read(decoded, sound) != QuickTime::Movie::Output::kPicture) {
    }

    Cocoa::Window window(200, 160, "Movie");
    ASSERT_TRUE(window.IsOnScreen());
    window.OrderFront();
    // The movie at its own size, 20 pixels from the left and top.
    QuickTime::MovieView view(&window, QuickTime::Rect{20, 20, 160, 120});
    view.SetMovie(movie.get());
    view.GotoPosterFrame();
    EXPECT_EQ(view.PicturesShown(), 1);

    // What the window shows, read back from the display.
    std::vector<uint8_t> shown;
    ASSERT_TRUE(ReadWindow(window, 200, 160, shown));
    int32_t worst = 0;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t row = 20 + y;
                const int32_t a = shown[(static_cast<size_t>(row) * 200 + 20 + x) * 4 + c];
                const int32_t b = decoded.rgba[(static_cast<size_t>(y) * 160 + x) * 4 + c];
                worst = std::max(worst, std::abs(a - b));
            }
    EXPECT_LE(worst, 3);
    // Around the movie the window is black.
    EXPECT_EQ(shown[(static_cast<size_t>(5) * 200 + 5) * 4 + 0], 0);
    EXPECT_EQ(shown[(static_cast<size_t>(5) * 200 + 5) * 4 + 1], 0);

    // Played through, the pictures are drawn and the sound is played.
    view.Start();
    WaitWhilePlaying(view, std::chrono::steady_clock::now());
    EXPECT_FALSE(view.IsPlaying()) << "the play ends";
    // The poster, then the 24 pictures as they fall due: a late picture gives way to the next, so a
    // busy machine may show fewer; half of them leaves room for one twice as slow.
    EXPECT_GE(view.PicturesShown(), 1 + 12);
    EXPECT_GT(view.SoundBlocksPlayed(), 0);
}
