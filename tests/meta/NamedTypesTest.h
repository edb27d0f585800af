#pragma once
// The base of the meta tests that build class descriptions: the program's name table is on before the
// test builds any, as the game turns it on before the engine describes a class. A description is
// named once, when it is built; one built with the table off keeps an empty engine name for the rest
// of the process, and a later test that streams that class finds no class of that name. (The tests
// of the table itself, which need it off, run in a process of their own.)
#include <gtest/gtest.h>

#include "meta/NameTable.h"
#include "support/OwnNameTable.h"

class NamedTypesTest : public ::testing::Test {
protected:
    NamedTypesTest() {
        NameTable::SetFileName(OwnNameTable());
        NameTable::Enable();
    }
};
