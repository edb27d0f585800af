/*
 * Checks how gestures are picked from a palette, how a reference to a style guide selects a
 * palette class, and how guides and gesture names are stored. Picks are made repeatable by
 * replacing the random source with a scripted list, which the fixture removes again after each
 * test. The reference tests go through an object cache, since a reference reaches its guide by
 * handle. The file test writes a guide and reads it back into a fresh object.
 */
#include <gtest/gtest.h>

#include <array>

#include "animation/ActingPalette.h"
#include "animation/AnimOrChore.h"
#include "animation/StyleGuide.h"
#include "animation/StyleGuideRef.h"
#include "core/Random.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "tests/animation/AnimationTestSupport.h"
#include "tests/meta/StreamFixture.h"

namespace {

// Random numbers the test scripts: each draw takes the next value of the list.
int32_t gDraws[8];
int32_t gDrawCount = 0;
int32_t gNextDraw = 0;
// Wraps around at the end of the list, so one scripted value serves any number of draws. Script
// must have run with at least one value, because the count is the divisor.
int32_t ScriptedDraw() {
    return gDraws[gNextDraw++ % gDrawCount];
}
// Starts the list over and installs it as the random source. It takes at most eight values, the
// size of gDraws.
void Script(std::initializer_list<int32_t> draws) {
    gDrawCount = 0;
    gNextDraw = 0;
    for (int32_t draw : draws)
        gDraws[gDrawCount++] = draw;
    Random::SetSource(&ScriptedDraw);
}

class StyleGuideTest : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        RegisterIntrinsicToString();
        RegisterIntrinsicFromString();
        mCaches.RegisterCaches(mManager);
    }
    // The source is set by a static call and would otherwise still be in force when the next test
    // runs.
    void TearDown() override { Random::SetSource(nullptr); }

    // The entries stay empty: picking works on indices and used marks, so only their number
    // matters.
    static ActingPalette PaletteOf(int32_t entries) {
        ActingPalette palette;
        for (int32_t i = 0; i < entries; ++i)
            palette.mAnimsOrChores.Push_Back();
        return palette;
    }

    ObjCacheMgr mManager;
    ResourceCaches mCaches;
};

TEST_F(StyleGuideTest, ThreeCandidatesAreDrawnAQuarterAHalfAndAQuarterOfTheTime) {
    ActingPalette palette = PaletteOf(3);
    std::array<int32_t, 3> picks{};
    constexpr int32_t kDraws = 1000;
    for (int32_t i = 0; i < kDraws; ++i) {
        // Spreads the draws evenly over 0 to just below 2^31. The product needs 64 bits, while the
        // quotient fits in 32: the largest i, 999, stays below 2147483648.
        Script({static_cast<int32_t>((static_cast<int64_t>(i) * 2147483648LL) / kDraws)});
        // With -1 no index counts as picked last, so each draw is judged alone.
        palette.mLastPick = -1;
        const int32_t pick = palette.PickRandomIndex();
        ASSERT_GE(pick, 0);
        ++picks[pick];
    }
    // The shares match scaling a draw to 0..2 and rounding halves up: i = 250 gives 0.5 and goes
    // to 1, i = 750 gives 1.5 and goes to 2. The end indices get half the share of the middle one.
    EXPECT_EQ(picks[0], 250);
    EXPECT_EQ(picks[1], 500);
    EXPECT_EQ(picks[2], 250);
}

TEST_F(StyleGuideTest, PicksAvoidRepeatsAndTheLastPickAfterAReset) {
    // Each draw is now 0, so a change of pick comes from the palette's own marks and not from
    // chance.
    Script({0});
    ActingPalette one = PaletteOf(1);
    for (int32_t round = 0; round < 3; ++round) {
        // Avoiding the last pick must not leave a palette of one with nothing to choose.
        EXPECT_EQ(one.PickRandomIndex(), 0);
        one.SetUsed(0);
        one.ClearUsed();
    }
    // Two gestures: the first pick after each reset is the one not picked last.
    ActingPalette two = PaletteOf(2);
    two.ClearUsed();
    int32_t last = two.PickRandomIndex();
    two.SetUsed(last);
    for (int32_t round = 0; round < 4; ++round) {
        two.ClearUsed();
        const int32_t pick = two.PickRandomIndex();
        EXPECT_NE(pick, last) << round;
        two.SetUsed(pick);
        last = pick;
    }
    // Every gesture used: the palette resets itself and picks again.
    two.SetUsed(0);
    two.SetUsed(1);
    EXPECT_EQ(two.PickRandomIndex(), 0);
    // An empty palette answers -1, so callers have to check before using the result as an index.
    EXPECT_EQ(PaletteOf(0).PickRandomIndex(), -1);
}

TEST_F(StyleGuideTest, SelectingAPaletteClassTakesItsDefaultSwitches) {
    StyleGuideRef ref;
    ref.SetPaletteClassIndex(0);
    EXPECT_TRUE(HasLine(
        "SetPaletteClassIndex Error, attempted to set palette class index without valid style guide handle"));
    EXPECT_EQ(ref.mPaletteClassIndex, -1);

    auto *guide = new StyleGuide();
    ActingPaletteClass &calm = guide->mPaletteClasses.Push_Back();
    calm.mPalettes.Push_Back();
    calm.mPalettes.Push_Back().mbActiveByDefault = d_bool(false);
    guide->mDefPaletteClassIndex = 0;
    // Setting the guide also selects its default class 0 and copies each palette's default into
    // the switches, here true and false.
    ref.SetStyleGuide(mManager.AddCachedObject("calm.style", guide, Describe<StyleGuide>()));
    EXPECT_EQ(ref.mPaletteClassIndex, 0);
    ASSERT_EQ(ref.mPalettesUsed.mSize, 2);
    EXPECT_TRUE(ref.mPalettesUsed.mpStorage[0]);
    EXPECT_FALSE(ref.mPalettesUsed.mpStorage[1]);
    EXPECT_EQ(ref.GetPaletteClass(), &guide->mPaletteClasses.mpStorage[0]);

    // An index out of range clears the selection and its switches, so none are left over from the
    // former class.
    ref.SetPaletteClassIndex(1); // one past the last class
    EXPECT_EQ(ref.mPaletteClassIndex, -1);
    EXPECT_EQ(ref.mPalettesUsed.mSize, 0);
    EXPECT_FALSE(ref.IsValid());
}

TEST_F(StyleGuideTest, AStyleGuideFileKeepsItsPalettes) {
    StyleGuide guide;
    guide.mDefPaletteClassIndex = 0;
    ActingPaletteClass &calm = guide.mPaletteClasses.Push_Back();
    calm.mKeywords.Push_Back("quiet");
    ActingPalette &nods = calm.mPalettes.Push_Back();
    nods.mName = "nods";
    nods.mActiveDuring.mVal = ActingPalette::EnumActiveDuring::eListening;
    nods.mTimeBetweenActions = TRange<float>(1.0f, 3.0f);
    nods.mAnimsOrChores.Push_Back().SetFromName("nod.anm");
    ASSERT_TRUE(Write("calm.style", guide));
    StyleGuide read;
    ASSERT_TRUE(Read("calm.style", read));
    ASSERT_EQ(read.mPaletteClasses.mSize, 1);
    const ActingPalette &palette = read.mPaletteClasses.mpStorage[0].mPalettes.mpStorage[0];
    EXPECT_EQ(palette.mName, "nods");
    EXPECT_EQ(palette.mActiveDuring.mVal, ActingPalette::EnumActiveDuring::eListening);
    EXPECT_EQ(palette.mTimeBetweenActions.max, 3.0f);
    ASSERT_EQ(palette.mAnimsOrChores.mSize, 1);
    EXPECT_EQ(palette.mAnimsOrChores.mpStorage[0].mhAnim.GetObjectName(), "nod.anm");
    // The default is stored as an index, so it resolves to the class inside the loaded guide.
    EXPECT_EQ(read.GetDefPaletteClass(), &read.mPaletteClasses.mpStorage[0]);
}

TEST_F(StyleGuideTest, AnimOrChoreTakesANameByItsExactExtension) {
    AnimOrChore value;
    value.SetFromName("wave.chore");
    EXPECT_FALSE(value.mhChore.IsEmpty());
    EXPECT_TRUE(value.mhAnim.IsEmpty());
    // The extension is compared with its case. A name that matches neither kind also clears the
    // chore set before it.
    value.SetFromName("WAVE.CHORE");
    EXPECT_TRUE(value.IsEmpty());
    value.SetFromName("nod.anm");
    EXPECT_FALSE(value.mhAnim.IsEmpty());
    EXPECT_EQ(value.GetLength(), 0.0f); // nothing loads
    EXPECT_EQ(value.GetName(), "");
}

} // namespace
