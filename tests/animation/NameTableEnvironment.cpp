#include <gtest/gtest.h>

#include "tests/animation/AnimationTestSupport.h"

namespace {

// Descriptions take their engine type names when they are built: the table is read before any test.
class NameTableEnvironment : public ::testing::Environment {
public:
    void SetUp() override { EnableNameTable(); }
};

::testing::Environment *const gNameTableEnvironment =
    ::testing::AddGlobalTestEnvironment(new NameTableEnvironment);

} // namespace
