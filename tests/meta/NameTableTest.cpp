/*
 * Checks how compiler type names are turned into engine names by a table of line pairs read from
 * nametable.dat. Each test writes its own file through ScratchFolder, then asks for names either
 * straight from the table with NameOf or through the mpTypeName of a class description. The
 * table's switch and the descriptions outlast a single test. The first test expects an empty name
 * for int and the last expects "int", so with descriptions named only once the two cannot share a
 * process.
 */
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Pool.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "support/ScratchFolder.h"

// The compiler type name of this class is "16LanguageResource", one of the two built-in pairs.
class LanguageResource {};
// Stays at global scope: the program's own table is expected to know the pointer to it as "class
// Rule *", and inside the unnamed namespace its compiler name would be a different one.
class Rule {};

namespace {

// The tables below take the compiler names of these two from typeid, because the name of a type in
// an unnamed namespace is best not spelled out by hand.
struct Marker {};
struct Other {};

// Asks the table afresh on each call. A description would keep the name it was built with and hide
// a table that has changed since.
const char *NameOf(const std::type_info &type) { return GetEngineTypeName(type); }

// Ends both lines with a newline so that pairs can be joined without falling out of step: "i" and
// "int" give "i\nint\n".
std::string TablePair(const char *compilerName, const char *engineName) {
    return std::string(compilerName) + "\n" + engineName + "\n";
}

} // namespace

TEST(NameTable, WithTheSwitchOffOnlyTheBuiltInPairsAnswer) {
    ScratchFolder scratch;
    // The file does name int, so the empty name expected below shows that it is not consulted
    // while the switch is off.
    ScratchFolder::Write("nametable.dat", TablePair("i", "int"));
    EXPECT_STREQ(MetaClassDescription_Typed<char>::GetMetaClassDescription()->mpTypeName, "char");
    EXPECT_STREQ(MetaClassDescription_Typed<LanguageResource>::GetMetaClassDescription()->mpTypeName,
                 "class LanguageResource");
    EXPECT_STREQ(MetaClassDescription_Typed<int>::GetMetaClassDescription()->mpTypeName, "");
    EXPECT_FALSE(NameTable::IsEnabled());
}

TEST(NameTable, FileLinesAreTakenAsTheyAreInPairs) {
    ScratchFolder scratch;
    NameTable::Enable();
    // A line longer than 1023 characters is cut there and its rest is a line of its own, which
    // puts the pairs after it out of step; a last line without a partner is ignored.
    ScratchFolder::Write("nametable.dat", std::string(typeid(Marker).name()) + "\n" + std::string(1030, 'x') + "\n" +
                                              typeid(Other).name() + "\nclass Other\n");
    // The 1030 x's become lines of 1023 and 7. The 7 x's then take Other's compiler name as their
    // partner and "class Other" is left over, so Other gets no entry.
    EXPECT_EQ(std::string(NameOf(typeid(Marker))), std::string(1023, 'x'));
    EXPECT_STREQ(NameOf(typeid(Other)), "");

    // Carriage returns stay part of the name. (The table names no int, so it is read again.)
    ScratchFolder::Write("nametable.dat", std::string(typeid(Marker).name()) + "\r\nclass Marker\r\n" +
                                              typeid(Other).name() + "\nclass Other\r\n");
    EXPECT_STREQ(NameOf(typeid(Other)), "class Other\r");
    // The file has no line for char, so this name comes from the built-in pairs, which hold beside
    // the file's own.
    EXPECT_STREQ(NameOf(typeid(char)), "char");
}

TEST(NameTable, ATableWithoutIntIsReadAgainAndOldNamesStayValid) {
    ScratchFolder scratch;
    ScratchFolder::Write("nametable.dat", TablePair(typeid(Marker).name(), "class Marker") +
                                              TablePair("16LanguageResource", "class LanguageResource2"));
    // Built before the switch is on, so it takes the built-in name and keeps it, although the
    // file's pair replaces that name for later questions.
    MetaClassDescription *early = MetaClassDescription_Typed<LanguageResource>::GetMetaClassDescription();
    NameTable::Enable();
    // The pointer is kept across the second reading, which must neither free nor overwrite the
    // text behind it.
    const char *first = NameOf(typeid(Marker));
    EXPECT_STREQ(first, "class Marker");
    EXPECT_STREQ(NameOf(typeid(LanguageResource)), "class LanguageResource2");
    EXPECT_STREQ(early->mpTypeName, "class LanguageResource");

    ScratchFolder::Write("nametable.dat",
                         TablePair(typeid(Marker).name(), "class Renamed") + TablePair("i", "int"));
    // This question makes the table read the new file, as the old one had no int. Other is in
    // neither file, so its name is empty, not null.
    EXPECT_STREQ(NameOf(typeid(Other)), "");
    EXPECT_STREQ(NameOf(typeid(Marker)), "class Renamed");
    EXPECT_STREQ(first, "class Marker");

    // Now complete, the table is not read again.
    ScratchFolder::Write("nametable.dat",
                         TablePair(typeid(Marker).name(), "class Third") + TablePair("i", "int"));
    EXPECT_STREQ(NameOf(typeid(Marker)), "class Renamed");
}

TEST(NameTable, TheProgramsOwnTableGivesTheDataNames) {
    ScratchFolder scratch;
    // A table in the data folder, from some other build, loses against the one set for the program.
    ScratchFolder::Write("nametable.dat", TablePair("i", "wrong") + TablePair("f", "wrong"));
    // File name and switch must both be set before the list below, whose initializers build the
    // descriptions and so fix their names.
    NameTable::SetFileName(OwnNameTable());
    NameTable::Enable();

    // The names must match to the letter, including the space in "> >" and the comparison type
    // that Map adds as its third argument.
    const struct {
        MetaClassDescription *description;
        const char *name;
    } cases[] = {
        {MetaClassDescription_Typed<int>::GetMetaClassDescription(), "int"},
        {MetaClassDescription_Typed<unsigned int>::GetMetaClassDescription(), "unsigned int"},
        {MetaClassDescription_Typed<float>::GetMetaClassDescription(), "float"},
        {MetaClassDescription_Typed<double>::GetMetaClassDescription(), "double"},
        {MetaClassDescription_Typed<unsigned short>::GetMetaClassDescription(), "unsigned short"},
        {MetaClassDescription_Typed<d_bool>::GetMetaClassDescription(), "d_bool"},
        {MetaClassDescription_Typed<d_long>::GetMetaClassDescription(), "long"},
        {MetaClassDescription_Typed<d_ulong>::GetMetaClassDescription(), "unsigned long"},
        {MetaClassDescription_Typed<String>::GetMetaClassDescription(), "class String"},
        {MetaClassDescription_Typed<Vector3>::GetMetaClassDescription(), "class Vector3"},
        {MetaClassDescription_Typed<Color>::GetMetaClassDescription(), "class Color"},
        {MetaClassDescription_Typed<void *>::GetMetaClassDescription(), "void *"},
        {MetaClassDescription_Typed<Rule *>::GetMetaClassDescription(), "class Rule *"},
        {MetaClassDescription_Typed<DCArray<String>>::GetMetaClassDescription(), "class DCArray<class String>"},
        {MetaClassDescription_Typed<DCArray<DCArray<int>>>::GetMetaClassDescription(),
         "class DCArray<class DCArray<int> >"},
        {MetaClassDescription_Typed<DCArray<d_bool>>::GetMetaClassDescription(), "class DCArray<d_bool>"},
        {MetaClassDescription_Typed<Map<String, float>>::GetMetaClassDescription(),
         "class Map<class String,float,struct std::less<class String> >"},
        {MetaClassDescription_Typed<Map<String, Rule *>>::GetMetaClassDescription(),
         "class Map<class String,class Rule *,struct std::less<class String> >"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c.description->mpTypeName, c.name);
    MetaClassDescription *vector = MetaClassDescription_Typed<Vector3>::GetMetaClassDescription();
    // The lookup ignores case. Vector3 stands in the middle of the list above, yet after being
    // found it is expected at the head of the description list.
    EXPECT_EQ(FindMetaClassDescription("CLASS VECTOR3"), vector);
    EXPECT_EQ(spFirstMetaClassDescription, vector);

    // Pools name a full pool by the same table.
    EXPECT_STREQ(PoolTypeName(typeid(Color)), "class Color");
    // A type the table does not know gets its compiler name here, where GetEngineTypeName would
    // give an empty string.
    EXPECT_STREQ(PoolTypeName(typeid(Marker)), typeid(Marker).name());
}
