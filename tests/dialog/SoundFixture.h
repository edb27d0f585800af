#pragma once
// What the sound tests share: the name table and serializers, a console whose lines the tests read,
// a scratch folder for the sound files they make, and an audio device on OpenAL Soft's wave writer.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "Shared/Elements/ByteOrder.h"
#include "core/ConsoleBase.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "meta/PerformMetaOperation.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaveCapture.h"
#include "tools/sound/SoundEncoding.h"

class SoundFixture : public ::testing::Test {
protected:
    // Every wave capture of the test program mixes at this rate: wideband voices play unresampled.
    static constexpr int32_t kRate = 16000;

    void SetUp() override {
        NameTable::SetFileName(OwnNameTable());
        NameTable::Enable();
        RegisterIntrinsicSerializers();
    }
    void TearDown() override {
        CloseDevice();
        gpConsole = nullptr;
    }

    // Opens the test's device. A machine where OpenAL opens no audio device skips the test: the
    // caller returns at once when this answers false.
    bool OpenDevice() {
        EXPECT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), 0);
        if (!device)
            return false;
        if (!Tovik::IDirectSoundImp::IsOpenALReady()) {
            [] { GTEST_SKIP() << "no audio device opens on this machine"; }();
            return false;
        }
        return true;
    }
    // Closing the device completes the wave file.
    void CloseDevice() {
        if (device)
            device->Release();
        device = nullptr;
    }

    std::string PathOf(const std::string &name) const { return (folder.Path() / name).string(); }

    // Reads a resource the way its cache does; true when the stream did not fail.
    template <class T> bool Load(const std::string &name, T &object) {
        MetaStream stream;
        if (!stream.Open(String(PathOf(name).c_str()), MetaStream::eMode_Read))
            return false;
        PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        return !stream.HasFailed();
    }

    bool ConsoleSaid(const std::string &text) const {
        const std::vector<std::string> lines = console.Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string &line) { return line.find(text) != std::string::npos; });
    }

    // The plain vorbisfile decode of an Ogg Vorbis stream held in memory (seekable, as a file is):
    // 16-bit host-order samples.
    static std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t> &ogg) {
        struct Memory {
            const std::vector<uint8_t> *bytes;
            size_t at;
        } memory{&ogg, 0};
        ov_callbacks callbacks = {
            [](void *out, size_t size, size_t count, void *source) -> size_t {
                auto *m = static_cast<Memory *>(source);
                const size_t bytes = std::min(size * count, m->bytes->size() - m->at);
                std::copy_n(m->bytes->data() + m->at, bytes, static_cast<uint8_t *>(out));
                m->at += bytes;
                return bytes / size;
            },
            [](void *source, ogg_int64_t offset, int origin) -> int {
                auto *m = static_cast<Memory *>(source);
                const auto size = static_cast<ogg_int64_t>(m->bytes->size());
                const ogg_int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? static_cast<ogg_int64_t>(m->at) : size;
                m->at = static_cast<size_t>(std::clamp<ogg_int64_t>(base + offset, 0, size));
                return 0;
            },
            nullptr,
            [](void *source) -> long { return static_cast<long>(static_cast<Memory *>(source)->at); }};
        OggVorbis_File file;
        std::vector<int16_t> samples;
        if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0)
            return samples;
        char block[4096];
        int section = 0;
        long got;
        while ((got = ov_read(&file, block, sizeof block, ByteOrder::kHostIsBigEndian ? 1 : 0, 2, 1, &section)) > 0) {
            const auto *words = reinterpret_cast<const int16_t *>(block);
            samples.insert(samples.end(), words, words + got / 2);
        }
        ov_clear(&file);
        return samples;
    }

    ScratchFolder folder;
    TestConsole console;
    WaveCapture capture{kRate};
    IDirectSound8 *device = nullptr;
};
