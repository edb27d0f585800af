#pragma once
// Hears what OpenAL Soft played: while it lives, OpenAL Soft devices opened afterwards write their
// mixed output (mono, 16-bit, at the given rate, so nothing is resampled) to a wave file, which
// Samples reads once the device is closed. OpenAL Soft reads its configuration once per process,
// so the folder, the file and the rate are the process's: every capture of a test program uses
// the same rate.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class WaveCapture {
public:
    explicit WaveCapture(int rate) {
        static const Folder folder;
        mWave = folder.mPath / "out.wav";
        const std::filesystem::path config = folder.mPath / "alsoft.conf";
        std::ofstream(config) << "[general]\nchannels=mono\nsample-type=int16\nhrtf=false\nfrequency=" << rate
                              << "\n[wave]\nfile=" << mWave.string() << "\n";
        Remember("ALSOFT_CONF", config.string());
        Remember("ALSOFT_DRIVERS", "wave");
    }
    ~WaveCapture() {
        for (auto &[name, value, had] : mSaved) {
            if (had)
                setenv(name.c_str(), value.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove(mWave, ignored);
    }
    WaveCapture(const WaveCapture &) = delete;
    WaveCapture &operator=(const WaveCapture &) = delete;

    // Makes OpenAL Soft's first use in the process one under a capture of this rate: it reads its
    // configuration and picks its driver then, so a device opened by any test before a capture would
    // otherwise fix the driver of the test run's environment and leave every later capture silent.
    // Called before the first test of a program whose other tests open devices without a capture.
    static void ClaimFirstUse(int rate) {
        const WaveCapture capture(rate);
        if (ALCdevice *device = alcOpenDevice(nullptr))
            alcCloseDevice(device);
    }

    // The samples of the wave file's data chunk; empty when there is none.
    std::vector<int16_t> Samples() const {
        std::ifstream in(mWave, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t data = bytes.find("data");
        if (data == std::string::npos || data + 8 > bytes.size())
            return {};
        const size_t count = (bytes.size() - data - 8) / 2;
        std::vector<int16_t> samples(count);
        for (size_t i = 0; i < count; ++i) {
            const auto lo = static_cast<uint8_t>(bytes[data + 8 + 2 * i]);
            const auto hi = static_cast<uint8_t>(bytes[data + 9 + 2 * i]);
            samples[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
        }
        return samples;
    }

    // The index of the first sample louder than the threshold; the size when none is.
    static size_t Onset(const std::vector<int16_t> &samples, int threshold) {
        for (size_t i = 0; i < samples.size(); ++i)
            if (std::abs(samples[i]) > threshold)
                return i;
        return samples.size();
    }

    // The largest difference between what was played and the reference scaled by the gain, over
    // the reference's length, both aligned at their onsets; INT_MAX when nothing was heard or the
    // played part is shorter. An onset is where a threshold is crossed, which a sample off by one
    // (the mixer's rounding differs with where in its update a sound starts) can cross a sample
    // sooner or later: the alignment that fits best within two samples of the onsets' counts.
    static int MaxDifference(const std::vector<int16_t> &played, const std::vector<int16_t> &reference, float gain,
                             int threshold = 300) {
        const size_t refOnset = Onset(reference, static_cast<int>(threshold / std::max(gain, 0.0001f)));
        const size_t playOnset = Onset(played, threshold);
        if (refOnset >= reference.size() || playOnset >= played.size() || playOnset < refOnset)
            return INT_MAX;
        int best = INT_MAX;
        for (size_t start = playOnset - refOnset - std::min<size_t>(playOnset - refOnset, 2);
             start <= playOnset - refOnset + 2 && start + reference.size() <= played.size(); ++start) {
            int worst = 0;
            for (size_t i = 0; i < reference.size() && worst < best; ++i) {
                const int expected = static_cast<int>(std::lround(reference[i] * gain));
                worst = std::max(worst, std::abs(played[start + i] - expected));
            }
            best = std::min(best, worst);
        }
        return best;
    }

    // Polls until the condition holds or the seconds have passed; answers the condition. The mixer runs
    // in real time on its own thread, which a loaded machine may hold back for a while.
    static bool WaitFor(const std::function<bool()> &condition, double seconds = 20.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Waits until the current context's device has put out all its mixer has mixed so far: until its
    // clock has passed the present one by the device's latency. A source reads stopped as soon as its
    // last sample is mixed, but the output trails the mix by that latency (the limiter of 16-bit output
    // looks ahead), so a device closed at once can leave the sound's tail unwritten. False when the
    // device tells no clock or the seconds pass first.
    static bool WaitForOutput(double seconds = 20.0) {
        ALCdevice *device = alcGetContextsDevice(alcGetCurrentContext());
        if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_device_clock"))
            return false;
        const auto getInteger64 =
            reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
        if (!getInteger64)
            return false;
        ALCint64SOFT clockAndLatency[2] = {0, 0};
        getInteger64(device, ALC_DEVICE_CLOCK_LATENCY_SOFT, 2, clockAndLatency);
        const ALCint64SOFT until = clockAndLatency[0] + clockAndLatency[1];
        return WaitFor(
            [&] {
                ALCint64SOFT clock = 0;
                getInteger64(device, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
                return clock >= until;
            },
            seconds);
    }

    // A sine tone of 16-bit samples.
    static std::vector<int16_t> Tone(int rate, float seconds, float frequency, float amplitude) {
        std::vector<int16_t> samples(static_cast<size_t>(rate * seconds));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * frequency * i / rate));
        return samples;
    }

private:
    void Remember(const char *name, const std::string &value) {
        const char *old = getenv(name);
        mSaved.push_back({name, old ? old : "", old != nullptr});
        setenv(name, value.c_str(), 1);
    }

    struct Saved {
        std::string name;
        std::string value;
        bool had;
    };
    // The process's folder, removed when the program ends.
    struct Folder {
        Folder() : mPath(std::filesystem::temp_directory_path() / ("wave_" + std::to_string(getpid()))) {
            std::filesystem::create_directories(mPath);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(mPath, ignored);
        }
        std::filesystem::path mPath;
    };
    std::filesystem::path mWave;
    std::vector<Saved> mSaved;
};
