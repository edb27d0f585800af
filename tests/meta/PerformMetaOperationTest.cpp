/*
 * Checks which function runs when an operation is asked of a class: the record installed in the
 * class's slot for that id, else the default handed in by the caller, else none. The test
 * operations write down what they were given, in a Call passed through pArgs or in gCalls, and the
 * tests compare that with what they asked for. Descriptions are shared by the whole process, so a
 * test that changes an operation table first puts an OperationTableGuard on it. The last test
 * follows the same choice through PerformMetaObjectState, where the static type picks the
 * description.
 */
#include <algorithm>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaMemberDescription.h"
#include "meta/PerformMetaOperation.h"
#include "tests/meta/NamedTypesTest.h"

namespace {

// Brings no operations of its own, so its slots start out empty, which the test of refused ids
// depends on.
struct Target {};

// Each operation records who ran and what it was given.
struct Call {
    // Stays null until an operation writes the record, so null after a call means that nothing
    // ran.
    const char *who = nullptr;
    void *object = nullptr;
    const MetaClassDescription *pClass = nullptr;
    const MetaMemberDescription *member = nullptr;
};

// Overwrites the whole record, so nothing from an earlier call survives in it. pArgs must point to
// a Call.
void FirstOperation(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                    void *pArgs) {
    *static_cast<Call *>(pArgs) = {"first", pObj, pClass, pMember};
}
void SecondOperation(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                     void *pArgs) {
    *static_cast<Call *>(pArgs) = {"second", pObj, pClass, pMember};
}
// Handed in as the default argument and never installed, so "default" in the record means that no
// class record was used.
void Fallback(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember, void *pArgs) {
    *static_cast<Call *>(pArgs) = {"default", pObj, pClass, pMember};
}

// A class with one float and one int member, so that one walk over its members meets two different
// member classes.
struct Pair {
    float mReal = 0;
    int mNumber = 0;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Pair>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<float> real;
            static MetaHelpers::MemberStorage<int> number;
            // The order of adding is the order of the walk: mReal becomes mpFirstMember and the
            // first entry in gCalls. The storage is static because the description outlives this
            // function.
            MetaHelpers::AddMember(description, real, "mReal", MetaHelpers::MemberOffset<Pair>(&Pair::mReal));
            MetaHelpers::AddMember(description, number, "mNumber", MetaHelpers::MemberOffset<Pair>(&Pair::mNumber));
        });
    }
};

// Global because the walk over the members is given null for pArgs. It keeps its entries between
// tests, so a test clears it before use.
std::vector<Call> gCalls;

// The operation table of a class (shared by the whole program) as a test found it, put back when it
// ends.
class OperationTableGuard {
public:
    // Saves the slot pointers, not the records behind them. It has to be constructed before the
    // first change to the table, or the change itself would be saved and put back.
    explicit OperationTableGuard(MetaClassDescription *description) : mDescription(description) {
        std::copy(std::begin(description->mMetaOperations), std::end(description->mMetaOperations), mSaved);
    }
    ~OperationTableGuard() { std::copy(std::begin(mSaved), std::end(mSaved), mDescription->mMetaOperations); }
    // A copy would write the saved slots back a second time, at the end of its own life.
    OperationTableGuard(const OperationTableGuard &) = delete;
    OperationTableGuard &operator=(const OperationTableGuard &) = delete;

private:
    MetaClassDescription *mDescription;
    // Must have at least as many slots as mMetaOperations, since std::copy does not check the room
    // at its destination.
    MetaOperationDescription *mSaved[kMetaOperationSlotCount] = {};
};
// Serves both as the record of int and as the default, so it takes its label from the class it is
// given.
void RecordVisit(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember, void *) {
    gCalls.push_back({pClass == MetaClassDescription_Typed<int>::GetMetaClassDescription() ? "int" : "default", pObj,
                      pClass, pMember});
}

using PerformMetaOperationTest = NamedTypesTest;

} // namespace

TEST_F(PerformMetaOperationTest, ClassRecordWinsElseDefaultElseNothing) {
    MetaClassDescription *description = MetaClassDescription_Typed<Target>::GetMetaClassDescription();
    const OperationTableGuard restore(description);
    Target object;
    MetaMemberDescription member;
    Call call;

    // No record is installed yet, so the default runs, and the member is passed on to it
    // unchanged.
    PerformMetaOperation(&object, description, &member, MetaOp_ToStringID, &Fallback, &call);
    EXPECT_STREQ(call.who, "default");
    EXPECT_EQ(call.member, &member);

    call = {};
    // With neither record nor default the call returns without touching pArgs, which leaves who at
    // null.
    PerformMetaOperation(&object, description, nullptr, MetaOp_ToStringID, nullptr, &call);
    EXPECT_EQ(call.who, nullptr);

    // A record without a function counts as absent.
    static MetaOperationDescription empty{MetaOp_ToStringID, "\"MetaOp_ToStringID\"", nullptr};
    description->InstallMetaOperation(&empty);
    PerformMetaOperation(&object, description, nullptr, MetaOp_ToStringID, &Fallback, &call);
    EXPECT_STREQ(call.who, "default");

    // Static because the table keeps the address of the record, not a copy, as the last check of
    // this test shows.
    static MetaOperationDescription first{MetaOp_ToStringID, "\"MetaOp_ToStringID\"", &FirstOperation};
    static MetaOperationDescription second{MetaOp_ToStringID, "\"MetaOp_ToStringID\"", &SecondOperation};
    description->InstallMetaOperation(&first);
    PerformMetaOperation(&object, description, nullptr, MetaOp_ToStringID, &Fallback, &call);
    EXPECT_STREQ(call.who, "first");
    EXPECT_EQ(call.object, &object);
    EXPECT_EQ(call.pClass, description);
    EXPECT_EQ(call.member, nullptr);

    // A second record for the same id replaces the first; nothing has to be removed beforehand.
    description->InstallMetaOperation(&second);
    PerformMetaOperation(&object, description, &member, MetaOp_ToStringID, &Fallback, &call);
    EXPECT_STREQ(call.who, "second");
    EXPECT_EQ(call.member, &member);
    EXPECT_EQ(description->mMetaOperations[MetaOp_ToStringID], &second);
}

TEST_F(PerformMetaOperationTest, IdsOutsideTheTableAreRefusedAndRunTheDefault) {
    MetaClassDescription *description = MetaClassDescription_Typed<Target>::GetMetaClassDescription();
    const OperationTableGuard restore(description);
    // The slots run from 0 to kMetaOperationSlotCount - 1, so these two ids lie just past either
    // end.
    static MetaOperationDescription outside{kMetaOperationSlotCount, "outside", &FirstOperation};
    static MetaOperationDescription negative{-1, "negative", &FirstOperation};
    description->InstallMetaOperation(&outside);
    description->InstallMetaOperation(&negative);
    // Looks at each slot, so a refused record that landed under some other id would show up as
    // well.
    for (MetaOperationDescription *slot : description->mMetaOperations)
        EXPECT_EQ(slot, nullptr);

    Call call;
    PerformMetaOperation(nullptr, description, nullptr, kMetaOperationSlotCount, &Fallback, &call);
    EXPECT_STREQ(call.who, "default");
    // Cleared so that the "default" of the call before cannot pass for the result of the next one.
    call = {};
    PerformMetaOperation(nullptr, description, nullptr, -1, &Fallback, &call);
    EXPECT_STREQ(call.who, "default");
}

TEST_F(PerformMetaOperationTest, OperationNamesAreTheQuotedIdentifiers) {
    // The quotation marks are part of the name itself, as in the records installed by hand above.
    EXPECT_STREQ(GetMetaOperationName(MetaOp_AddToCache), "\"MetaOp_AddToCache\"");
    EXPECT_STREQ(GetMetaOperationName(Meta_AddToChore), "\"Meta_AddToChore\"");
    EXPECT_STREQ(GetMetaOperationName(MetaOp_EquivalenceID), "\"MetaOp_EquivalenceID\"");
    EXPECT_STREQ(GetMetaOperationName(MetaOp_Serialize), "\"MetaOp_Serialize\"");
    EXPECT_STREQ(GetMetaOperationName(MetaOp_ToStringID), "\"MetaOp_ToStringID\"");
    // An id without a name gives null, not an empty string. That holds for a defined id such as
    // MetaOp_BuildVersionInfo as well as for -1.
    EXPECT_EQ(GetMetaOperationName(1), nullptr);
    EXPECT_EQ(GetMetaOperationName(MetaOp_BuildVersionInfo), nullptr);
    EXPECT_EQ(GetMetaOperationName(24), nullptr);
    EXPECT_EQ(GetMetaOperationName(-1), nullptr);
}

TEST_F(PerformMetaOperationTest, OnMembersRunsEachMemberClassRecordElseTheDefault) {
    // Other tests may have given float an object-state operation of its own: it has none here.
    MetaClassDescription *real = MetaClassDescription_Typed<float>::GetMetaClassDescription();
    MetaClassDescription *number = MetaClassDescription_Typed<int>::GetMetaClassDescription();
    // Both tables are saved before either is touched, as the next lines clear a slot of float and
    // fill one of int.
    const OperationTableGuard restoreReal(real), restoreNumber(number);
    real->mMetaOperations[MetaOp_ObjectStateID] = nullptr;
    gCalls.clear();
    static MetaOperationDescription intRecord{MetaOp_ObjectStateID, "int", &RecordVisit};
    number->InstallMetaOperation(&intRecord);
    MetaClassDescription *pair = MetaClassDescription_Typed<Pair>::GetMetaClassDescription();
    Pair object;
    // mReal is visited first and float has no record, so the default gets it; mNumber follows and
    // goes to the record of int. Each visit receives the address of the member inside object, the
    // member's own class instead of Pair, and the member description.
    MetaClassDescription::PerformOperationOnMembers(&object, pair, nullptr, MetaOp_ObjectStateID,
                                                    &RecordVisit, nullptr);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_STREQ(gCalls[0].who, "default");
    EXPECT_EQ(gCalls[0].object, &object.mReal);
    EXPECT_EQ(gCalls[0].member, pair->mpFirstMember);
    EXPECT_EQ(gCalls[0].pClass, MetaClassDescription_Typed<float>::GetMetaClassDescription());
    EXPECT_STREQ(gCalls[1].who, "int");
    EXPECT_EQ(gCalls[1].object, &object.mNumber);
}

namespace {

// Object-state operations that leave a mark of the class they belong to.
template <uint32_t Mark>
void AddMark(void *, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    // Adds to the value instead of setting it, so the sum shows which marks were applied, and how
    // often.
    static_cast<Meta::ObjectState *>(pArgs)->mCRC += Mark;
}

// The record is static because the slot of the shared description goes on pointing to it after
// registration.
struct Narrow {
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Narrow>([](MetaClassDescription &description) {
            static MetaOperationDescription state;
            MetaHelpers::InstallOperation(description, state, MetaOp_ObjectStateID, &AddMark<7>);
        });
    }
};

// Needs its own InternalGetMetaClassDescription: without one, the name would resolve to the
// inherited function and give the description of Narrow.
struct Wide : Narrow {
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Wide>([](MetaClassDescription &description) {
            static MetaOperationDescription state;
            MetaHelpers::InstallOperation(description, state, MetaOp_ObjectStateID, &AddMark<100>);
        });
    }
};

} // namespace

TEST_F(PerformMetaOperationTest, ObjectStateUsesTheStaticTypesDescriptionAndAddsToTheRunningState) {
    Wide object;
    Meta::ObjectState state;
    state.mCRC = 1;
    // The explicit argument makes this a call for Narrow although the object is a Wide, so 1 + 7 =
    // 8. Going by the real type would give 101.
    PerformMetaObjectState<Narrow>(&state, &object);
    EXPECT_EQ(state.mCRC, 8u);
    // Here the type is deduced as Wide, so 8 + 100 = 108. The operation of the base does not run
    // as well, which would give 115.
    PerformMetaObjectState(&state, &object);
    EXPECT_EQ(state.mCRC, 108u);
}
