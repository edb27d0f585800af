/*
 * Checks a fixed-capacity object pool: how it hands out and takes back slots, what it does when
 * full, and what its teardown destroys. Alloc returns raw storage, so objects are built in it with
 * placement new, and the second argument of Free tells whether the destructor runs. The fixture
 * installs the type names used in the pool's messages and resets the global destructor count
 * before each test.
 */
#include <cstring>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "ConsoleTestSupport.h"
#include "core/Pool.h"

namespace {

int gDestroyed = 0;

struct Widget {
    explicit Widget(int v) : value(v) {}
    ~Widget() { ++gDestroyed; }
    // link and tag cover the two words in which a free slot keeps its link and its tag, so a test
    // can put the tag's value into a live object.
    void *link = nullptr;
    uintptr_t tag = 0;
    int value;
};

Pool<Widget> gWidgetPool(4);

struct Gadget {
    DECLARE_POOL_OPERATORS();
    void *words[2] = {};
    int value = 0;
};

struct BigGadget : Gadget {
    char extra[256] = {};
};

Pool<Gadget> gGadgetPool(2);
DEFINE_POOL_OPERATORS(Gadget, gGadgetPool)

const char *EngineName(const std::type_info &type) {
    if (type == typeid(Widget))
        return "class Widget";
    if (type == typeid(Gadget))
        return "class Gadget";
    return nullptr;
}

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetPoolTypeNameFunction(EngineName);
        gDestroyed = 0;
    }
    TestConsole console;
};

TEST_F(PoolTest, FullPoolReportsOnTheConsoleAndFallsBackToTheGeneralAllocator) {
    Pool<Widget> pool(3);
    Widget *w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = new (pool.Alloc()) Widget(i);
    EXPECT_EQ(pool.FreeCount(), 0);
    EXPECT_TRUE(console.Lines().empty());

    console.mMessageLevel = 1;
    console.mChannel = "Render";
    Widget *extra = new (pool.Alloc()) Widget(7);
    EXPECT_EQ(console.Lines(), std::vector<std::string>{"Pool<class Widget> is full!"});
    // The report carries no channel although one is set on the console. The check for an empty
    // list avoids reading a first line that does not exist.
    EXPECT_EQ(console.Lines().empty() ? nullptr : console.mTextBuffer.FirstLine()->mChannel, nullptr);
    EXPECT_EQ(extra->value, 7);
    // The overflow allocation is not counted, and neither is its release below.
    EXPECT_EQ(pool.OperationCount(), 3);

    pool.Free(extra, true);
    EXPECT_EQ(pool.FreeCount(), 0);
    EXPECT_EQ(pool.OperationCount(), 3);
    EXPECT_EQ(gDestroyed, 1);
    for (Widget *widget : w)
        pool.Free(widget, true);
    EXPECT_EQ(pool.FreeCount(), 3);
}

TEST_F(PoolTest, CountsOperationsAndHandsOutTheLastReleasedSlotFirst) {
    Pool<Widget> pool(8);
    void *slots[5];
    for (void *&slot : slots)
        slot = pool.Alloc();
    EXPECT_EQ(pool.Peak(), 5);
    for (void *slot : slots)
        pool.Free(static_cast<Widget *>(slot), false);
    EXPECT_EQ(pool.FreeCount(), 8);
    EXPECT_EQ(pool.OperationCount(), 10);
    EXPECT_EQ(pool.Peak(), 5);
    EXPECT_EQ(pool.Alloc(), slots[4]);
    EXPECT_EQ(pool.Alloc(), slots[3]);

    // A free slot carries its link and the tag; releasing it again changes nothing.
    uintptr_t tag;
    std::memcpy(&tag, static_cast<char *>(slots[2]) + sizeof(void *), sizeof(tag));
    EXPECT_EQ(tag, 0x12345678u);
    pool.Free(static_cast<Widget *>(slots[2]), false);
    EXPECT_EQ(pool.FreeCount(), 6);
    // Had the second release linked the slot again, it would come out twice instead of being
    // followed by slots[1].
    EXPECT_EQ(pool.Alloc(), slots[2]);
    EXPECT_EQ(pool.Alloc(), slots[1]);
}

TEST_F(PoolTest, TeardownDestroysLiveObjectsAndLeavesGivenStorage) {
    alignas(Widget) static unsigned char storage[4 * sizeof(Widget)];
    {
        Pool<Widget> pool(4, storage);
        EXPECT_FALSE(pool.OwnsBlock());
        new (pool.Alloc()) Widget(1);
        Widget *b = new (pool.Alloc()) Widget(2);
        new (pool.Alloc()) Widget(3);
        pool.Free(b, true);
        // A live object whose second word happens to equal the free tag is still destroyed.
        Widget *c = new (pool.Alloc()) Widget(4);
        c->tag = 0x12345678;
        EXPECT_EQ(gDestroyed, 1);
    }
    // Free destroyed b, and the teardown destroys the three objects still live, with values 1, 3
    // and 4.
    EXPECT_EQ(gDestroyed, 4);
}

TEST_F(PoolTest, ClassOperatorsUseThePoolAndLargerDerivedObjectsTheHeap) {
    Gadget *a = new Gadget;
    Gadget *b = new Gadget;
    EXPECT_EQ(gGadgetPool.FreeCount(), 0);
    Gadget *big = new BigGadget;
    // The pool is already full, yet no message appears, because the larger object does not ask it
    // for a slot.
    EXPECT_TRUE(console.Lines().empty());
    static_cast<BigGadget *>(big)->extra[255] = 1;
    // Gadget has no virtual destructor, so the delete must go through the real type.
    delete static_cast<BigGadget *>(big);
    Gadget *c = new Gadget;
    EXPECT_EQ(console.Lines(), std::vector<std::string>{"Pool<class Gadget> is full!"});
    delete c;
    delete a;
    delete b;
    EXPECT_EQ(gGadgetPool.FreeCount(), 2);
    EXPECT_EQ(gWidgetPool.Capacity(), 4);
}

} // namespace
