/*
 * Checks how changes to a property set reach its callbacks. A write to a key is queued, and
 * PropertySet::CallPendingCallbacks runs the callbacks for what has gathered. The tests register
 * methods that record their arguments, change keys, flush, and compare the records. In a family of
 * sets, changes to a parent also go to its child. Each test has to flush or discard what its setup
 * queued before it registers, or the setup's changes would be counted with its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TextBuffer.h"
#include "resource/PropertyKeyFunction.h"
#include "resource/ResourceSubsystem.h"
#include "tests/resource/ResourceFixtures.h"

namespace {

// Records what it is called with.
struct Listener {
    void OnInt(int value) { ints.push_back(value); }
    // Stores ten times the value, so that its entries can be told from those of OnInt in the same
    // vector: a change to 4 leaves 4 and 40.
    void OnIntRef(const int &value) { ints.push_back(value * 10); }
    void OnString(String *value) { strings.push_back(*value); }
    void OnSet(PropertySet *set) { sets.push_back(set); }

    std::vector<int> ints;
    std::vector<String> strings;
    std::vector<PropertySet *> sets;
};

// A plain function has no object to record into, so its values go into this global. It outlives
// each test, which is why the fixture's constructor empties it.
std::vector<float> gFloats;
void OnFloat(float value) {
    gFloats.push_back(value);
}

class PropertySetCallbacksTest : public ResourceTest {
protected:
    PropertySetCallbacksTest() { gFloats.clear(); }

    // A parent P and its child C, each with a handle.
    void MakeFamily() {
        manager.AddCachedObject("p.prop", new PropertySet, Describe<PropertySet>());
        manager.AddCachedObject("c.prop", new PropertySet, Describe<PropertySet>());
        p = String("p.prop");
        c = String("c.prop");
        c->AddParent(p);
        // Delivers whatever the setup queued while the tests have no listeners yet, so their
        // counts start at zero.
        PropertySet::CallPendingCallbacks();
    }

    Handle<PropertySet> p, c;
};

TEST_F(PropertySetCallbacksTest, EachPendingChangeIsDeliveredOnceWithTheLatestValue) {
    PropertySet set;
    Listener listener;
    set.AddCallback<int>("k", &listener, &Listener::OnInt);
    set.SetKeyValue("k", 1);
    // The second write replaces the first while it is still pending: one call with 2, not a call
    // for 1 and another for 2.
    set.SetKeyValue("k", 2);
    EXPECT_TRUE(listener.ints.empty());
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(listener.ints, std::vector<int>{2});
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(listener.ints, std::vector<int>{2});

    // The key is gone again by the time of the flush, so the pending change has no value to hand
    // over and is dropped.
    set.SetKeyValue("k", 3);
    set.RemoveKey("k");
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(listener.ints, std::vector<int>{2});
}

TEST_F(PropertySetCallbacksTest, AParentsChangeReachesChildrenThatInheritThatKey) {
    MakeFamily();
    Listener keys, values;
    // The child has no "x" of its own here; it registers for a key it will see through its parent.
    c->AddCallback<int>("x", &keys, &Listener::OnInt);
    c->mValueCallbacks.AddCallback(new Method<Listener, PropertySet>(&values, &Listener::OnSet));

    p->SetKeyValue("x", 1);
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(keys.ints, std::vector<int>{1});
    EXPECT_EQ(values.sets, std::vector<PropertySet *>{c.GetObject()});

    // From here the child's own 5 hides the parent's key, so the parent's later 2 does not reach
    // the key callback. The callback for the whole set is not filtered that way: the two later
    // flushes add two calls between them, for three in all.
    c->SetKeyValue("x", 5);
    PropertySet::CallPendingCallbacks();
    p->SetKeyValue("x", 2);
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(keys.ints, (std::vector<int>{1, 5}));
    EXPECT_EQ(values.sets.size(), 3u);
}

TEST_F(PropertySetCallbacksTest, MakeKeyLocalRunsSetCallbacksButNoKeyCallback) {
    MakeFamily();
    p->SetKeyValue("x", 1);
    PropertySet::CallPendingCallbacks();
    Listener keys, values, structure;
    c->AddCallback<int>("x", &keys, &Listener::OnInt);
    c->mValueCallbacks.AddCallback(new Method<Listener, PropertySet>(&values, &Listener::OnSet));
    c->mStructureCallbacks.AddCallback(new Method<Listener, PropertySet>(&structure, &Listener::OnSet));
    // The child gets its own copy of the inherited 1. The value seen under "x" stays the same, so
    // the key callback is silent, while the set's contents did change and both set callbacks run.
    c->MakeKeyLocal("x");
    PropertySet::CallPendingCallbacks();
    EXPECT_TRUE(keys.ints.empty());
    EXPECT_EQ(values.sets.size(), 1u);
    EXPECT_EQ(structure.sets.size(), 1u);
}

TEST_F(PropertySetCallbacksTest, AParentsStructureChangeReachesTheChildTwice) {
    MakeFamily();
    Listener structure;
    c->mStructureCallbacks.AddCallback(new Method<Listener, PropertySet>(&structure, &Listener::OnSet));
    p->CreateKey("new", Describe<int>());
    PropertySet::CallPendingCallbacks();
    // One CreateKey gives two calls in a single flush, so a structure callback must bear being
    // repeated for one change.
    EXPECT_EQ(structure.sets.size(), 2u);
}

TEST_F(PropertySetCallbacksTest, OneRegistrationPerIdentityAndRemovalByIdentity) {
    PropertySet set;
    Listener listener, other;
    // A registration is identified by its object and method together. The repeated pair is taken
    // once, while another method or another object counts anew: four calls, three registrations.
    // For a plain function the function alone is the identity.
    set.AddCallback<int>("k", &listener, &Listener::OnInt);
    set.AddCallback<int>("k", &listener, &Listener::OnInt);
    set.AddCallback<int>("k", &listener, &Listener::OnIntRef);
    set.AddCallback<int>("k", &other, &Listener::OnInt);
    set.AddCallback<float>("f", &OnFloat);
    set.AddCallback<float>("f", &OnFloat);
    EXPECT_EQ(set.mKeyCallbacks.find(std::string_view("k"))->second.mCount, 3);
    EXPECT_EQ(set.mKeyCallbacks.find(std::string_view("f"))->second.mCount, 1);

    set.SetKeyValue("k", 4);
    set.SetKeyValue("f", 0.5f);
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(listener.ints, (std::vector<int>{4, 40}));
    EXPECT_EQ(other.ints, std::vector<int>{4});
    EXPECT_EQ(gFloats, std::vector<float>{0.5f});

    // Drops both of the listener's registrations under "k" at once and leaves those of the other
    // object.
    set.RemoveAllCallbacks(&listener);
    set.RemoveCallback<float>("f", &OnFloat);
    // No callback was registered under this key; removing one must change nothing.
    set.RemoveCallback<float>("never", &OnFloat);
    set.SetKeyValue("k", 6);
    set.SetKeyValue("f", 1.5f);
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(listener.ints.size(), 2u);
    EXPECT_EQ(other.ints, (std::vector<int>{4, 6}));
    EXPECT_EQ(gFloats.size(), 1u);

    // Called at once, for one object's callbacks or for all.
    set.CallAllCallbacks(&other);
    // The second 6 comes from the direct call, as the flush before it had already delivered the
    // change.
    EXPECT_EQ(other.ints, (std::vector<int>{4, 6, 6}));
}

TEST_F(PropertySetCallbacksTest, ChangesMadeByCallbacksAreDeliveredInTheSameCall) {
    PropertySet set;
    // A lambda turned into a function pointer cannot capture, so the set is reached through a
    // static pointer that each run sets again.
    static PropertySet *target;
    target = &set;
    Listener listener;
    set.AddCallback<int>(
        "first", +[](int value) { target->SetKeyValue("second", value + 1); });
    set.AddCallback<int>("second", &listener, &Listener::OnInt);
    set.SetKeyValue("first", 1);
    // Writing "first" as 1 makes its callback write "second" as 2 during the flush, and the same
    // flush delivers that too.
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(listener.ints, std::vector<int>{2});
}

// A callback may remove itself and others, and even destroy the set it is called for.
struct Remover {
    void Remove(int) {
        ++calls;
        set->RemoveAllCallbacks(this);
        set->RemoveAllCallbacks(next);
    }
    void Destroy(int) {
        ++calls;
        // The set must come from new, since the callback deletes it while the delivery is still
        // under way.
        delete set;
        set = nullptr;
    }
    PropertySet *set = nullptr;
    Remover *next = nullptr;
    int calls = 0;
};

TEST_F(PropertySetCallbacksTest, CallbacksMayRemoveCallbacksAndDestroySetsWhileCalled) {
    PropertySet set;
    Remover first, second;
    first.set = second.set = &set;
    first.next = &second;
    set.AddCallback<int>("k", &first, &Remover::Remove);
    set.AddCallback<int>("k", &second, &Remover::Remove);
    set.SetKeyValue("k", 1);
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(first.calls, 1);
    // The first remover runs before the second and takes it off the list, so the walk must not go
    // on to an entry that has been removed.
    EXPECT_EQ(second.calls, 0);
    // The key's entry stays in the map with an empty list after the last removal.
    EXPECT_EQ(set.mKeyCallbacks.begin()->second.mCount, 0);

    // The parent's change would go on to the child the callback destroys.
    MakeFamily();
    Remover destroyer;
    auto *doomed = new PropertySet;
    Handle<PropertySet> doomedHandle(doomed, "doomed", 0);
    doomed->AddParent(p);
    // The handle is let go before the callback deletes the set, so it is not left holding a dead
    // object.
    doomedHandle.ClearHandle();
    destroyer.set = doomed;
    Listener listener;
    p->AddCallback<int>("x", &destroyer, &Remover::Destroy);
    doomed->AddCallback<int>("x", &listener, &Listener::OnInt);
    p->SetKeyValue("x", 1);
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(destroyer.calls, 1);
    EXPECT_TRUE(listener.ints.empty());
    // The destroyed set has taken itself out of its parent's child list; the child made by
    // MakeFamily remains.
    EXPECT_EQ(p->mChildList.size(), 1u);
}

TEST_F(PropertySetCallbacksTest, TypedCallbacksTakeOnlyValuesOfTheirClass) {
    PropertySet set;
    Listener listener;
    set.AddCallback<String>("k", &listener, &Listener::OnString);
    // An int under a key whose callback takes a String is skipped without conversion; the text
    // written next is delivered.
    set.SetKeyValue("k", 5);
    PropertySet::CallPendingCallbacks();
    EXPECT_TRUE(listener.strings.empty());
    set.SetKeyValue("k", String("text"));
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(listener.strings, std::vector<String>{"text"});
}

TEST_F(PropertySetCallbacksTest, HandleCallbacksGetTheSetsHandle) {
    MakeFamily();
    static std::vector<String> names;
    names.clear();
    p->mHandleCallbacks.AddCallback(new Function<Handle<PropertySet>>(
        +[](Handle<PropertySet> *handle) { names.push_back(handle->GetObjectName()); }));
    p->SetKeyValue("x", 1);
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(names, std::vector<String>{"p.prop"});
}

TEST_F(PropertySetCallbacksTest, PropertyKeyFunctionsCopyValuesIntoAnotherSet) {
    PropertySet target;
    FunctionBase *forward = PropertyKeyFunction::Create(&target, "copy");
    EXPECT_EQ(forward->mType, 3);
    float value = 2.5f;
    // The function gets a bare pointer, so the class description passed with it tells what kind of
    // value to store under "copy".
    forward->Call(&value, Describe<float>());
    EXPECT_EQ(*target.GetKeyValue<float>("copy", false), 2.5f);
    delete forward;
}

TEST_F(PropertySetCallbacksTest, ConsoleListenersAreCallbacksTheConsoleOwns) {
    static std::vector<std::string> heard;
    heard.clear();
    ResourceSubsystem::Initialize();
    {
        TestConsole local;
        local.AddCallback(new Function<TextBuffer::Line>(
            +[](TextBuffer::Line *line) { heard.emplace_back(line->Text()); }));
        local << "one\ntwo\n";
    } // deletes the listener
    ResourceSubsystem::Shutdown();
    // The local console is destroyed by now; the global pointer is set to one that still lives.
    gpConsole = &console;
    EXPECT_EQ(heard, (std::vector<std::string>{"one", "two"}));
}

} // namespace
