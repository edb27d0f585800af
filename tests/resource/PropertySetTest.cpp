/*
 * Exercises PropertySet on small parent graphs, mostly built from sets that the fixture registers
 * in the resource cache and hands out as handles. A typical case links sets with AddParent, stores
 * values with SetKeyValue, then checks the getters and the raw mParentList, mChildList and
 * mKeyMap. Many checks hinge on the last flag of the key getters: true also searches the parents,
 * false looks only at the set itself. The later cases cover edits that compare a set with its
 * parents, and what a set must undo when it is destroyed.
 */
#include <gtest/gtest.h>

#include "core/HeldForScripts.h"
#include "core/Vector3.h"
#include "tests/resource/ResourceFixtures.h"

namespace {

class PropertySetTest : public ResourceTest {
protected:
    // A new, empty set in the property-set cache.
    Handle<PropertySet> MakeSet(const char *name) {
        // The set has to be registered first, because the handle is built from the name alone and
        // finds the set through the cache.
        manager.AddCachedObject(name, new PropertySet, Describe<PropertySet>());
        return Handle<PropertySet>(String(name));
    }
    // Reads the effective value, parents included. A failed lookup is recorded with EXPECT, since
    // ASSERT cannot be used in a function that returns a value, and the value-initialised T comes
    // back.
    template <class T> static T ValueOf(PropertySet &set, const char *key) {
        T value{};
        EXPECT_TRUE(set.GetKeyValue(key, value, true)) << key;
        return value;
    }
};

TEST_F(PropertySetTest, ParentsAreSearchedDepthFirstInListOrder) {
    Handle<PropertySet> c = MakeSet("c.prop"), a = MakeSet("a.prop"), b = MakeSet("b.prop"),
                        p = MakeSet("p.prop");
    // The search order from c is a, p, b. So x comes from p (1) although b (2) is the nearer set;
    // a breadth-first search would give 2. Only b has y, which gives 3.
    c->AddParent(a);
    c->AddParent(b);
    a->AddParent(p);
    p->SetKeyValue("x", 1);
    b->SetKeyValue("x", 2);
    b->SetKeyValue("y", 3);
    EXPECT_EQ(ValueOf<int>(*c.GetObject(), "x"), 1);
    EXPECT_EQ(ValueOf<int>(*c.GetObject(), "y"), 3);
    EXPECT_EQ(c->GetValuePropertySet("x").GetObject(), p.GetObject());
    EXPECT_EQ(c->GetValuePropertySet("y").GetObject(), b.GetObject());
    EXPECT_TRUE(c->GetValuePropertySet("z").IsEmpty());

    // Writing an inherited key creates an own value on c that hides the others; a, b and p must
    // keep theirs.
    c->SetKeyValue("x", 9);
    EXPECT_EQ(ValueOf<int>(*c.GetObject(), "x"), 9);
    EXPECT_EQ(ValueOf<int>(*a.GetObject(), "x"), 1);
    EXPECT_EQ(ValueOf<int>(*b.GetObject(), "x"), 2);
    EXPECT_EQ(ValueOf<int>(*p.GetObject(), "x"), 1);
    // This compares addresses: the typed and the untyped getter must point at the same stored
    // value.
    EXPECT_EQ(c->GetKeyValue<int>("x", false), c->GetKeyValuePtr("x", false));
    EXPECT_FALSE(c->GetKeyValue<int>("y", false));

    // Three sets hold x, yet it is collected once, so x and y make two keys.
    Set<String> keys;
    c->GetKeys(keys, true);
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_TRUE(c->ExistKeyInParents("y"));
    EXPECT_FALSE(c->ExistKey("y", false));
}

TEST_F(PropertySetTest, TypedGettersAnswerOnlyForTheirClass) {
    Handle<PropertySet> child = MakeSet("child.prop"), parent = MakeSet("parent.prop");
    child->AddParent(parent);
    parent->SetKeyValue("k", 1.5f);
    child->SetKeyValue("k", 4);
    EXPECT_EQ(child->GetKeyValue<float>("k", true),
              nullptr); // an own key of another class hides the parent's
    // The 7 is a marker: a failed read must leave the caller's variable untouched.
    float value = 7.0f;
    EXPECT_FALSE(child->GetKeyValue("k", value, true));
    EXPECT_EQ(value, 7.0f);

    // An own record without a value answers nothing either.
    parent->SetKeyValue("v", 2.0f);
    // This leaves a record for v on the child with neither value nor class. That record alone is
    // enough to hide the parent's 2.0.
    child->GetKeyInfo("v", true, false);
    EXPECT_EQ(child->GetKeyValue<float>("v", true), nullptr);
    EXPECT_EQ(child->GetKeyMetaClassDescription("v"), nullptr);
}

TEST_F(PropertySetTest, AValueOfAnotherClassReplacesTheKeysValueAndClass) {
    PropertySet set;
    set.SetKeyValue("k", 3);
    // The string cannot live in storage made for an int, so a change of class has to remake the
    // value instead of assigning over it.
    const String text("a text far longer than the four bytes an int takes");
    set.SetKeyValue("k", text);
    ASSERT_NE(set.GetKeyValue<String>("k", false), nullptr);
    EXPECT_EQ(*set.GetKeyValue<String>("k", false), text);
    EXPECT_EQ(set.GetKeyValue<int>("k", false), nullptr);
    EXPECT_EQ(set.GetKeyMetaClassDescription("k"), Describe<String>());

    set.SetKeyValue("k", Vector3(1, 2, 3));
    EXPECT_EQ(set.GetKeyValue<Vector3>("k", false)->z, 3.0f);
    // A key set from its own value stays as it is.
    set.SetKeyValue("k", *set.GetKeyValue<Vector3>("k", false));
    // The argument of the last SetKeyValue refers to the very value being replaced. Destroying the
    // old value before copying from it would lose the vector.
    EXPECT_EQ(set.GetKeyValue<Vector3>("k", false)->y, 2.0f);
}

TEST_F(PropertySetTest, ParentCyclesAreRefusedWhereverAParentIsAdded) {
    Handle<PropertySet> c = MakeSet("c.prop"), a = MakeSet("a.prop"), p = MakeSet("p.prop");
    c->AddParent(a);
    a->AddParent(p);
    const std::string twice = "Property set parent is already a parent, can't add twice!";
    const std::string cycle = "Property set parent would make a cycle, can't add!";
    // The first three rows name c itself, its parent and its grandparent, and all of them count as
    // already being a parent. The last two would make c an ancestor of itself, which is reported
    // as a cycle.
    const struct {
        Handle<PropertySet> *set;
        Handle<PropertySet> *parent;
        std::string line;
    } cases[] = {{&c, &c, twice}, {&c, &a, twice}, {&c, &p, twice}, {&p, &c, cycle}, {&a, &c, cycle}};
    for (const auto &each : cases) {
        const size_t before = (*each.set)->mParentList.size();
        (*each.set)->AddParent(*each.parent);
        EXPECT_EQ((*each.set)->mParentList.size(), before);
        EXPECT_EQ(Lines(nullptr).back(), each.line);
    }
    // A refused parent must leave neither end of the link behind: p gained no parent, and the only
    // child of a is still c.
    EXPECT_TRUE(p->mParentList.empty());
    EXPECT_EQ(a->mChildList.size(), 1u);

    // An unloadable parent changes nothing and says nothing.
    const size_t lines = Lines(nullptr).size();
    c->AddParent(Handle<PropertySet>(String("nowhere.prop")));
    c->AddParent(Handle<PropertySet>());
    EXPECT_EQ(c->mParentList.size(), 1u);
    EXPECT_EQ(Lines(nullptr).size(), lines);
    // p is reached only through a, so it counts as a parent of c when ancestors are included and
    // not when only direct parents are asked for.
    EXPECT_TRUE(c->IsMyParent(p, true));
    EXPECT_FALSE(c->IsMyParent(p, false));
}

TEST_F(PropertySetTest, RemoveParentDropsOnlyTheKeysThatParentIntroduced) {
    Handle<PropertySet> c = MakeSet("c.prop"), a = MakeSet("a.prop"), b = MakeSet("b.prop"),
                        p = MakeSet("p.prop");
    c->AddParent(a);
    c->AddParent(b);
    a->AddParent(p);
    a->SetKeyValue("fromA", 1);
    p->SetKeyValue("fromP", 1);
    b->SetKeyValue("fromB", 1);
    for (const char *key : {"fromA", "fromP", "fromB", "own"})
        c->SetKeyValue(key, 2);
    // By now c holds all four keys itself, yet the answer is the ancestor that also has the key.
    // Only own, which no parent has, resolves to c.
    EXPECT_EQ(c->GetKeyPropertySet("fromA").GetObject(), a.GetObject());
    EXPECT_EQ(c->GetKeyPropertySet("fromP").GetObject(), p.GetObject());
    EXPECT_EQ(c->GetKeyPropertySet("own").GetObject(), c.GetObject());
    EXPECT_TRUE(c->GetKeyPropertySet("none").IsEmpty());

    // The drop goes by the keys a holds itself, not by those it inherits: fromP stays on c
    // although p was reachable only through a.
    c->RemoveParent(a, false);
    EXPECT_FALSE(c->ExistKey("fromA", false));
    EXPECT_TRUE(c->ExistKey("fromP", false));
    EXPECT_TRUE(c->ExistKey("fromB", false));
    EXPECT_TRUE(c->ExistKey("own", false));
    EXPECT_EQ(c->mParentList.size(), 1u);
    EXPECT_TRUE(a->mChildList.empty());
}

TEST_F(PropertySetTest, MakeKeyLocalCopiesOnlyInheritedKeys) {
    Handle<PropertySet> c = MakeSet("c.prop"), a = MakeSet("a.prop");
    c->AddParent(a);
    a->SetKeyValue("x", String("parent"));
    c->SetKeyValue("own", 1);
    c->MakeKeyLocal("own");
    c->MakeKeyLocal("missing");
    EXPECT_FALSE(c->ExistKey("missing", false));
    c->MakeKeyLocal("x");
    ASSERT_TRUE(c->ExistKey("x", false));
    EXPECT_EQ(*c->GetKeyValue<String>("x", false), "parent");
    // The local value is a copy, so a later change in the parent no longer reaches c.
    a->SetKeyValue("x", String("changed"));
    EXPECT_EQ(*c->GetKeyValue<String>("x", true), "parent");
}

TEST_F(PropertySetTest, ContainsAllKeysListsEveryMissingKey) {
    Handle<PropertySet> c = MakeSet("c.prop");
    PropertySet other;
    for (const char *key : {"a", "b", "have"})
        other.SetKeyValue(key, 1);
    // Only the presence of a key counts: 5 here against 1 in the other set still passes.
    c->SetKeyValue("have", 5);
    EXPECT_FALSE(c->ContainsAllKeys(other));
    // The check does not stop at the first missing key; each one gets its own line.
    EXPECT_EQ(Lines(nullptr),
              (std::vector<std::string>{"ContainsAllKeys: Key \"a\" not found in \"c.prop\"",
                                        "ContainsAllKeys: Key \"b\" not found in \"c.prop\""}));
    other.RemoveKey("a");
    other.RemoveKey("b");
    EXPECT_TRUE(c->ContainsAllKeys(other));
    // This set was never put in the cache, so the message has no name to show and uses a
    // placeholder.
    PropertySet loose;
    EXPECT_FALSE(loose.ContainsAllKeys(other));
    EXPECT_EQ(Lines(nullptr).back(), "ContainsAllKeys: Key \"have\" not found in \"[no property set name]\"");
}

TEST_F(PropertySetTest, RemoveRedundantKeysDropsWhatAParentAlreadyYields) {
    Handle<PropertySet> c = MakeSet("c.prop"), a = MakeSet("a.prop");
    c->AddParent(a);
    a->SetKeyValue("same", 1);
    a->SetKeyValue("different", 1);
    a->SetKeyValue("otherClass", 1.0f);
    c->SetKeyValue("same", 1);
    c->SetKeyValue("different", 2);
    c->SetKeyValue("otherClass", 1);
    c->SetKeyValue("ownOnly", 1);
    // Only same goes. The value of different differs, otherClass is an int 1 against a float 1.0
    // and so differs in class, and ownOnly has no counterpart in the parent.
    c->RemoveRedundantKeys();
    Set<String> own;
    c->GetKeys(own, false);
    EXPECT_EQ(own, (Set<String>{"different", "otherClass", "ownOnly"}));
}

TEST_F(PropertySetTest, ImportKeysCopiesValuesParentsAndFlags) {
    Handle<PropertySet> source = MakeSet("source.prop"), base = MakeSet("base.prop"),
                        target = MakeSet("target.prop");
    source->AddParent(base);
    base->SetKeyValue("inherited", 1);
    source->SetKeyValue("own", String("x"));
    source->mPropertyFlags.mFlags = 0x210;
    // With both flags set, the inherited key is stored on the target itself, base becomes its
    // direct parent, and the flags are taken over.
    target->ImportKeys(*source.GetObject(), true, true);
    EXPECT_EQ(*target->GetKeyValue<String>("own", false), "x");
    EXPECT_EQ(*target->GetKeyValue<int>("inherited", false), 1);
    EXPECT_TRUE(target->IsMyParent(base, false));
    EXPECT_EQ(target->mPropertyFlags.mFlags, 0x210);
    // Importing a set into itself changes nothing.
    target->ImportKeys(*target.GetObject(), false, true);
    EXPECT_EQ(*target->GetKeyValue<String>("own", false), "x");
}

TEST_F(PropertySetTest, DestroyingASetDetachesItFromParentsAndChildren) {
    Handle<PropertySet> parent = MakeSet("parent.prop");
    // The set is created outside the cache so that the test can delete it itself.
    auto *middle = new PropertySet;
    Handle<PropertySet> middleHandle(middle, "middle", 0);
    PropertySet child;
    middle->AddParent(parent);
    child.AddParent(middleHandle);
    // The test's own handle has to let go before the delete, or it would refer to a destroyed set.
    middleHandle.ClearHandle();
    middle->SetKeyValue("k", 1);
    child.SetKeyValue("k", 2);
    EXPECT_EQ(parent->mChildList.size(), 1u);

    // The destructor has to unlink both sides. Otherwise the parent's child list and the child's
    // parent list would still refer to the deleted set.
    delete middle;
    EXPECT_TRUE(parent->mChildList.empty());
    EXPECT_TRUE(child.mParentList.empty());
    EXPECT_EQ(*child.GetKeyValue<int>("k", true), 2);
}

TEST_F(PropertySetTest, CreateClearAndRemoveKeys) {
    PropertySet set;
    set.SetKeyValue("k", 5);
    // Creating a key that exists with another class replaces its value: the int 5 becomes a
    // default float, 0.
    set.CreateKey("k", Describe<float>());
    EXPECT_EQ(*set.GetKeyValue<float>("k", false), 0.0f);
    set.RemoveKey("k");
    // Removing a key that is already gone is allowed and does nothing.
    set.RemoveKey("k");
    EXPECT_FALSE(set.ExistKey("k", true));
    set.SetKeyValue("a", 1);
    set.AddCallback<int>(
        "a", +[](int) {});
    // Clearing empties the key map but keeps the callback registered for a.
    set.ClearKeys();
    EXPECT_TRUE(set.mKeyMap.empty());
    ASSERT_EQ(set.mKeyCallbacks.size(), 1u);
    EXPECT_EQ(set.mKeyCallbacks.begin()->second.mCount, 0);

    String text;
    set.SetKeyValue("b", d_bool(true));
    EXPECT_TRUE(set.GetKeyValueString("b", text, true));
    EXPECT_EQ(text, "True");
    EXPECT_FALSE(set.GetKeyValueString("none", text, true));
}

} // namespace

TEST_F(PropertySetTest, ASetHeldForScriptsAsAWholeGivesItsBytesBackWhenItGoesHoweverItGoes) {
    // The total is not tied to one set, so the checks are made relative to what was held at the
    // start.
    const size_t before = HeldForScripts::Bytes();
    Handle<PropertySet> kept = MakeSet("kept.prop");
    kept.GetObject()->HoldForScripts(300);
    // Holding 0 more neither resets nor changes the 300 already charged.
    kept.GetObject()->HoldForScripts(0);
    // The charge sits beside the set: a copy holds none, and a new set has none.
    const PropertySet copy(*kept.GetObject());
    EXPECT_EQ(copy.HeldForScriptsBytes(), 0u);
    {
        PropertySet alone;
        alone.HoldForScripts(50);
        EXPECT_EQ(alone.HeldForScriptsBytes(), 50u);
        // 300 for the kept set plus 50 for this one; leaving the scope destroys the latter and
        // returns its 50.
        EXPECT_EQ(HeldForScripts::Bytes(), before + 350);
    }
    EXPECT_EQ(kept.GetObject()->HeldForScriptsBytes(), 300u);
    EXPECT_EQ(HeldForScripts::Bytes(), before + 300);
    // Keys cleared leave the set, and its charge, in place; the cache's end of the set gives it back.
    kept.GetObject()->ClearKeys();
    EXPECT_EQ(HeldForScripts::Bytes(), before + 300);
    // The handle is released before the cache is asked to remove the set, so that no handle of the
    // test still refers to it.
    kept.ClearHandle();
    EXPECT_TRUE(manager.RemoveUnlockedObject(String("kept.prop")));
    EXPECT_EQ(HeldForScripts::Bytes(), before);
}
