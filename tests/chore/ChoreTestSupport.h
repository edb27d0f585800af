#pragma once
// What the chore tests share: the stream fixture (scratch folder, console, name table), the
// engine's resource caches (no file system: the tests put their objects into the caches), the operations chores use, and helpers that
// put animations into the cache and read the bytes of written chores.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animation/Animation.h"
#include "animation/AnimationMetaOperations.h"
#include "animation/KeyframedValue.h"
#include "chore/Chore.h"
#include "chore/ChoreSubsystem.h"
#include "chore/PlaybackController.h"
#include "meta/InterpolateIntrinsic.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "tests/meta/StreamFixture.h"

class ChoreFixture : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        RegisterIntrinsicToString();
        RegisterIntrinsicFromString();
        RegisterIntrinsicObjectState();
        RegisterCreateKeyFramedValueMetaOps();
        RegisterCreateAnimMixerMetaOps();
        Animation::RegisterAllocCachedObjectInfo();
        RegisterInterpolateMetaOps();
        ChoreSubsystem::Initialize();
        mCaches = std::make_unique<ResourceCaches>();
        mCaches->RegisterCaches(mManager);
    }
    void TearDown() override {
        PlaybackController::KillAll();
        ChoreSubsystem::Shutdown();
    }

    // An animation of the given length in the cache under the name, with one float property curve.
    Animation *CacheAnimation(const char *name, float length) {
        auto *animation = new Animation();
        animation->mName = name;
        animation->mLength = length;
        auto *curve = new KeyframedValue<float>();
        curve->mName = "Glow";
        curve->mFlags = AnimationValueInterfaceBase::kPropertyValue;
        curve->SetValue(0.0f, 0.0f, d_bool(true));
        curve->SetValue(length, 1.0f, d_bool(true));
        animation->AddValue(curve);
        mManager.AddCachedObject(name, animation, Describe<Animation>());
        return animation;
    }

    // The lines the console got, with their trailing line feeds as written.
    bool Logged(const std::string &line) const { return HasLine(line); }

    // Reads little-endian values from a written body.
    struct Cursor {
        const Bytes &bytes;
        size_t at = 0;
        // Files are little-endian whatever the host.
        uint32_t Word() {
            uint32_t word = 0;
            for (int32_t i = 3; i >= 0; --i)
                word = (word << 8) | bytes[at + static_cast<size_t>(i)];
            at += 4;
            return word;
        }
        int32_t Int() { return static_cast<int32_t>(Word()); }
        float Float() {
            const uint32_t word = Word();
            float value = 0;
            std::memcpy(&value, &word, 4);
            return value;
        }
        char Byte() { return static_cast<char>(bytes[at++]); }
        // A block holding a string: the string.
        std::string BlockString() {
            const int32_t size = Int();
            const int32_t length = Int();
            EXPECT_EQ(size, length + 8);
            std::string text(reinterpret_cast<const char *>(bytes.data() + at), static_cast<size_t>(length));
            at += static_cast<size_t>(length);
            return text;
        }
        // Skips a block; its size.
        int32_t SkipBlock() {
            const int32_t size = Int();
            at += static_cast<size_t>(size - 4);
            return size;
        }
    };

    ObjCacheMgr mManager;
    std::unique_ptr<ResourceCaches> mCaches;
};

// A random draw that is always 0: each offset takes its range's minimum.
inline int32_t ZeroDraw() {
    return 0;
}
