// Linked into the test programs that read their own program's name table (OwnNameTable):
// the table is on before the first test runs, as the game turns it on before the engine starts, so
// every class description gets its engine type name whichever test builds it first.
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"

#include <gtest/gtest.h>

namespace {

class NameTableOn : public ::testing::Environment {
public:
    void SetUp() override {
        NameTable::SetFileName(OwnNameTable());
        NameTable::Enable();
    }
};

// gtest owns the environment.
[[maybe_unused]] ::testing::Environment *const kNameTableOn = ::testing::AddGlobalTestEnvironment(new NameTableOn);

} // namespace
