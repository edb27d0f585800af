// One frame of a skeleton: 1,000 joints, each with a position and a rotation mixer fed by four
// keyframed curves at four priorities (no layer at full weight, so every layer is computed),
// against a plain hand-written loop that evaluates the same keys with lerp and slerp and lays the
// same layers over one another. Both run in the same iterations; the counters give nanoseconds per
// joint for each and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "animation/AnimationMixer.h"
#include "animation/KeyframedValue.h"
#include "bench/Report.h"

namespace {

// Builds joints whose mixers and flat key arrays hold identical pseudo-random keys, then steps a
// looping clock by a thirtieth of a second and times both evaluations at each step. The Skeleton
// constructor fills both representations in one pass. SetTime moves the controllers shared by all
// the mixers and has to run before Mix, while HandMix is passed the same time directly, so both
// work on the same frame.
constexpr int kJoints = 1000;
constexpr int kLayers = 4;
constexpr int kKeys = 4;

// Deterministic values in [-1, 1).
float Noise(uint32_t &seed) {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just below 2, so a
    // shifted value of 8388608 comes out as 0.0.
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
}

// Owns the keyframed values, while the mixers are handed plain pointers to them. Members are
// destroyed in reverse order of declaration, so the mixers go before the values and controllers;
// keep that order when adding fields.
struct Skeleton {
    std::vector<Ptr<PlaybackController>> controllers;
    std::vector<std::unique_ptr<KeyframedValue<Vector3>>> positions;
    std::vector<std::unique_ptr<KeyframedValue<Quaternion>>> rotations;
    std::vector<std::unique_ptr<AnimationMixer<Vector3, true>>> positionMixers;
    std::vector<std::unique_ptr<AnimationMixer<Quaternion, true>>> rotationMixers;
    // What the plain loop reads: the same keys, joint by joint, layer by layer.
    std::vector<float> times;
    // Key k of layer l of joint j is at (j * kLayers + l) * kKeys + k, the order in which the
    // constructor pushes them.
    std::vector<Vector3> positionKeys;
    std::vector<Quaternion> rotationKeys;
    std::vector<float> layerWeights;
    std::vector<Vector3> handPositions;
    std::vector<Quaternion> handRotations;

    Skeleton() {
        uint32_t seed = 12345u;
        for (int layer = 0; layer < kLayers; ++layer) {
            auto *controller = new PlaybackController();
            controller->SetLength(3.0f);
            // Priorities fall 4, 3, 2, 1 while contributions rise 0.4, 0.5, 0.6, 0.7, so the last
            // layer has the lowest priority and the largest weight. HandMix depends on both.
            controller->mPriority = kLayers - layer;
            controller->mContribution = 0.4f + 0.1f * static_cast<float>(layer);
            controller->Play();
            controllers.emplace_back(controller);
            layerWeights.push_back(controller->mContribution);
        }
        for (int key = 0; key < kKeys; ++key)
            times.push_back(static_cast<float>(key));
        for (int joint = 0; joint < kJoints; ++joint) {
            auto positionMixer = std::make_unique<AnimationMixer<Vector3, true>>();
            auto rotationMixer = std::make_unique<AnimationMixer<Quaternion, true>>();
            for (int layer = 0; layer < kLayers; ++layer) {
                auto position = std::make_unique<KeyframedValue<Vector3>>();
                auto rotation = std::make_unique<KeyframedValue<Quaternion>>();
                for (int key = 0; key < kKeys; ++key) {
                    const Vector3 p(Noise(seed), Noise(seed), Noise(seed));
                    // The offset keeps the last component at 1 or more, so the length is never
                    // zero when Normalize divides by it.
                    Quaternion q(Noise(seed), Noise(seed), Noise(seed), Noise(seed) + 2.0f);
                    q.Normalize();
                    position->SetValue(times[key], p, d_bool(true));
                    rotation->SetValue(times[key], q, d_bool(true));
                    positionKeys.push_back(p);
                    rotationKeys.push_back(q);
                }
                // Moving the unique_ptr into the vector below does not move the object, so the
                // pointer given here stays good.
                positionMixer->AddValue(controllers[layer], position.get(), 1.0f);
                rotationMixer->AddValue(controllers[layer], rotation.get(), 1.0f);
                positions.push_back(std::move(position));
                rotations.push_back(std::move(rotation));
            }
            positionMixers.push_back(std::move(positionMixer));
            rotationMixers.push_back(std::move(rotationMixer));
        }
        // Sized here so that HandMix only writes by index and allocates nothing while timed.
        handPositions.resize(kJoints);
        handRotations.resize(kJoints);
    }

    void SetTime(float time) {
        for (Ptr<PlaybackController> &controller : controllers)
            controller->mTime = time;
    }

    void Mix() {
        for (int joint = 0; joint < kJoints; ++joint) {
            positionMixers[joint]->ComputeValue(0.0f);
            rotationMixers[joint]->ComputeValue(0.0f);
        }
    }

    // The same keys and layers, written out by hand. The layers run from the lowest priority up;
    // the highest contribution is the last layer's.
    void HandMix(float time) {
        // Stops at the last key at the latest, so upper - 1 and upper are both valid indices. Time
        // 1.5 gives upper = 2 and f = 0.5; a time exactly on key 1 stays in the first interval
        // with f = 1. All tracks share the key times, so one search serves every joint.
        int upper = 1;
        while (upper < kKeys - 1 && time > times[upper])
            ++upper;
        const float f = (time - times[upper - 1]) / (times[upper] - times[upper - 1]);
        const float top = layerWeights[kLayers - 1];
        for (int joint = 0; joint < kJoints; ++joint) {
            const size_t base = static_cast<size_t>(joint) * kLayers * kKeys;
            Vector3 position;
            Quaternion rotation;
            for (int layer = kLayers - 1; layer >= 0; --layer) {
                // For joint 2, layer 1 and upper = 3, base is 32 and at is 32 + 4 + 3 = 39, so the
                // keys blended are 38 and 39.
                const size_t at = base + static_cast<size_t>(layer) * kKeys + static_cast<size_t>(upper);
                const Vector3 &a = positionKeys[at - 1];
                const Vector3 &b = positionKeys[at];
                const Vector3 p(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z));
                Quaternion q;
                rotationKeys[at - 1].Slerp(rotationKeys[at], f, q);
                // The lowest layer has nothing beneath it and is taken whole, which is also what a
                // weight of top / top = 1 would give.
                if (layer == kLayers - 1) {
                    position = p;
                    rotation = q;
                    continue;
                }
                // Weights are relative to the largest contribution: layer 2 gets 0.6 / 0.7, about
                // 0.86, and layer 0 gets 0.4 / 0.7, about 0.57, laid on last.
                const float t = layerWeights[layer] / top;
                position = Vector3(position.x + (p.x - position.x) * t, position.y + (p.y - position.y) * t,
                                   position.z + (p.z - position.z) * t);
                Quaternion blended;
                // The current rotation is an input here, so the result goes to a separate object
                // before replacing it.
                rotation.Slerp(q, t, blended);
                rotation = blended;
            }
            rotation.Normalize();
            handPositions[joint] = position;
            handRotations[joint] = rotation;
        }
    }
};

void MixThousandJoints(benchmark::State &state) {
    Skeleton skeleton;
    using Clock = bench::ThreadClock;
    double mixerNs = 0.0;
    double handNs = 0.0;
    int64_t frames = 0;
    float time = 0.0f;
    for (auto _ : state) {
        time += 1.0f / 30.0f;
        // Subtracting the length instead of resetting to zero keeps the remainder, and time stays
        // below the last key at 3.0, so HandMix never extrapolates.
        if (time >= 3.0f)
            time -= 3.0f;
        skeleton.SetTime(time);
        const Clock::time_point start = Clock::now();
        skeleton.Mix();
        // One reading ends the mixers' interval and starts the loop's, so nothing between the two
        // goes uncounted.
        const Clock::time_point mixed = Clock::now();
        skeleton.HandMix(time);
        const Clock::time_point hand = Clock::now();
        // Handing a result of each side to the barrier keeps the compiler from discarding the work
        // as unused.
        benchmark::DoNotOptimize(skeleton.rotationMixers[kJoints - 1]->mValue);
        benchmark::DoNotOptimize(skeleton.handRotations[kJoints - 1]);
        mixerNs += std::chrono::duration<double, std::nano>(mixed - start).count();
        handNs += std::chrono::duration<double, std::nano>(hand - mixed).count();
        ++frames;
    }
    const double joints = static_cast<double>(frames) * kJoints;
    bench::Report(state, "ns per joint", mixerNs / joints, {{"hand-written loop", handNs / joints}},
                  "a list of values, each computed through its interface");
    // The controllers and mixers are let go before FlushAll runs, while the values the mixers
    // point to still exist in the skeleton.
    skeleton.controllers.clear();
    skeleton.positionMixers.clear();
    skeleton.rotationMixers.clear();
    PlaybackController::FlushAll();
}

} // namespace

BENCHMARK(MixThousandJoints)->Unit(benchmark::kMicrosecond);
