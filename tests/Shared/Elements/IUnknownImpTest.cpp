#include "Shared/Elements/IUnknownImp.h"

#include <gtest/gtest.h>

#include <new>

namespace {

// Reads the count field between the destructors and the release of the memory, so nothing freed is
// ever read.
class Probe : public Tovik::IUnknownImp {
public:
    Probe() { sCount = &mRefCount; }
    static void operator delete(void *memory) {
        sCountAtRelease = *sCount;
        ++sDeleted;
        ::operator delete(memory);
    }
    static inline const int32_t *sCount = nullptr;
    static inline int32_t sCountAtRelease = 0;
    static inline int sDeleted = 0;
};

} // namespace

TEST(IUnknownImp, TheLastReleaseDestroysTheObjectAndMarksItsCount) {
    auto *object = new Probe;
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(Probe::sDeleted, 0);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(Probe::sDeleted, 1);
    EXPECT_EQ(static_cast<uint32_t>(Probe::sCountAtRelease), 0xdeadbeefu);

    Probe second;
    void *out = &second;
    EXPECT_EQ(second.QueryInterface(Windows::IID{}, &out), 0);
    EXPECT_EQ(out, nullptr);
}
