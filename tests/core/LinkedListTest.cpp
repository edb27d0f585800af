/*
 * Checks an intrusive doubly linked list, whose links are stored in the elements themselves, and a
 * list that holds values of its own. The Items live on the test's stack and are linked by address,
 * so the linked list borrows them. After a change, ExpectList walks the chain from both ends and
 * compares ids and count, so a wrong back link shows even when the forward walk is right.
 */
#include "core/LinkedList.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "core/List.h"

namespace {

struct Item : ListNode<Item> {
    int id = 0;
    explicit Item(int i) : id(i) {}
};

std::vector<int> Forward(const LinkedList<Item> &l) {
    std::vector<int> out;
    for (Item *e = l.mpHead; e; e = e->mpNext)
        out.push_back(e->id);
    return out;
}

std::vector<int> Backward(const LinkedList<Item> &l) {
    std::vector<int> out;
    // The walk goes from tail to head and inserts each id in front, so a sound list gives the same
    // order as Forward.
    for (Item *e = l.mpTail; e; e = e->mpPrev)
        out.insert(out.begin(), e->id);
    return out;
}

void ExpectList(const LinkedList<Item> &l, const std::vector<int> &ids) {
    EXPECT_EQ(Forward(l), ids);
    EXPECT_EQ(Backward(l), ids);
    EXPECT_EQ(l.mCount, static_cast<int32_t>(ids.size()));
}

} // namespace

TEST(LinkedList, FieldsAreCountHeadTail) {
    static_assert(offsetof(LinkedList<Item>, mCount) == 0);
    static_assert(offsetof(LinkedList<Item>, mpHead) < offsetof(LinkedList<Item>, mpTail));
    static_assert(offsetof(ListNode<Item>, mpPrev) < offsetof(ListNode<Item>, mpNext));
    const LinkedList<Item> l;
    EXPECT_EQ(l.mCount, 0);
    EXPECT_EQ(l.mpHead, nullptr);
    EXPECT_EQ(l.mpTail, nullptr);
}

TEST(LinkedList, AddRemoveAndInsert) {
    Item a(1), b(2), c(3), d(4);
    LinkedList<Item> l;
    l.AddTail(&a);
    EXPECT_EQ(l.mpHead, &a);
    EXPECT_EQ(l.mpTail, &a);
    l.Remove(&a);
    ExpectList(l, {});
    // Remove clears the element's own links, and the element can then be linked again below.
    EXPECT_EQ(a.mpPrev, nullptr);

    l.AddTail(&a);
    l.AddTail(&b);
    l.AddTail(&c);
    l.Remove(&b);
    ExpectList(l, {1, 3});
    EXPECT_EQ(b.mpNext, nullptr);
    l.InsertBefore(&b, &c);
    ExpectList(l, {1, 2, 3});
    l.InsertBefore(&d, &a); // in front of the head: a new head
    ExpectList(l, {4, 1, 2, 3});
    l.Remove(&c);
    ExpectList(l, {4, 1, 2});
    l.AddHead(&c);
    ExpectList(l, {3, 4, 1, 2});
}

TEST(LinkedList, RemovingAnUnlinkedElementChangesNothing) {
    Item a(1), b(2), loose(9);
    LinkedList<Item> l;
    l.Remove(&loose);
    l.Remove(nullptr);
    ExpectList(l, {});
    l.AddTail(&a);
    l.AddTail(&b);
    l.Remove(&loose);
    ExpectList(l, {1, 2});
}

TEST(LinkedList, RemoveHeadEmptiesInOrder) {
    Item a(1), b(2);
    LinkedList<Item> l;
    EXPECT_EQ(l.RemoveHead(), nullptr);
    l.AddTail(&a);
    l.AddTail(&b);
    const LinkedList<Item> copy = l; // shares the elements
    // The copied head is checked before RemoveHead touches the links of the shared elements.
    EXPECT_EQ(copy.mpHead, &a);
    EXPECT_EQ(l.RemoveHead(), &a);
    EXPECT_EQ(l.RemoveHead(), &b);
    EXPECT_EQ(l.RemoveHead(), nullptr);
    ExpectList(l, {});
}

TEST(List, OwnsCopiesInInsertionOrder) {
    List<int32_t> l;
    l.push_back(2);
    l.push_back(1);
    l.push_back(2);
    // Drops each equal value, not just the first: 2, 1, 2 becomes 1.
    l.remove(2);
    EXPECT_EQ(l.size(), 1u);
    EXPECT_EQ(l.front(), 1);
}
