#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "resource/WeakPointerID.h"
#include "resource/WeakPtr.h"

namespace {

// A weak-pointer type of its own: it takes a slot when made and gives it back when destroyed,
// as agents and cameras do. Slot generations live as long as the process, so each test counts ids
// with a type (and so a database) of its own.
template <int Test> class ThingOf : public WeakPointerID {
public:
    ThingOf() { mWeakPointerID = WeakPointerDB<ThingOf>::Instance().Allocate(this); }
    ~ThingOf() { WeakPointerDB<ThingOf>::Instance().Release(mWeakPointerID, this); }
};

TEST(WeakPointerDB, IdsCarryTheSlotGenerationAndDieWithTheirObject) {
    using Thing = ThingOf<1>;
    auto first = std::make_unique<Thing>();
    const uint32_t firstId = first->GetWeakPointerID();
    EXPECT_EQ(firstId, 0x00010000u);
    WeakPtr<Thing> weak(first.get());
    EXPECT_EQ(weak.Get(), first.get());

    first.reset();
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(weak.mpObject, nullptr);

    Thing second; // the released slot comes back first, one generation on
    EXPECT_EQ(second.GetWeakPointerID(), 0x00020000u);
    EXPECT_EQ(WeakPointerDB<Thing>::Instance().Resolve(firstId), nullptr);
    EXPECT_EQ(WeakPointerDB<Thing>::Instance().Resolve(0x00020000u), &second);

    Thing third;
    EXPECT_EQ(third.GetWeakPointerID(), 0x00010001u);
    EXPECT_EQ(WeakPtr<Thing>(nullptr).Get(), nullptr);
}

TEST(WeakPointerDB, WhenEverySlotIsTakenObjectsGetIdZeroWhichNamesNothing) {
    using Thing = ThingOf<2>;
    std::vector<std::unique_ptr<Thing>> live;
    for (int i = 0; i < WeakPointerDB<Thing>::kSlotCount; ++i)
        live.push_back(std::make_unique<Thing>());
    EXPECT_EQ(live.back()->GetWeakPointerID(), 0x00010FFFu);

    auto extra = std::make_unique<Thing>();
    EXPECT_EQ(extra->GetWeakPointerID(), 0u);
    EXPECT_EQ(WeakPtr<Thing>(extra.get()).Get(), nullptr);
    extra.reset(); // releases nothing
    EXPECT_EQ(Thing().GetWeakPointerID(), 0u);

    live[5].reset();
    EXPECT_EQ(Thing().GetWeakPointerID(), 0x00020005u);
}

TEST(WeakPointerDB, IdZeroNeverResolvesEvenWhenSlotZeroWrapsAround) {
    using Thing = ThingOf<3>;
    // Slot 0 reused 65535 times reaches generation 0xFFFF; the next use skips generation 0.
    for (int i = 0; i < 0xFFFF; ++i)
        Thing();
    Thing wrapped;
    EXPECT_EQ(wrapped.GetWeakPointerID(), 0x00010000u);
    EXPECT_EQ(WeakPointerDB<Thing>::Instance().Resolve(0), nullptr);
    EXPECT_EQ(WeakPtr<Thing>(&wrapped).Get(), &wrapped);
}

} // namespace
