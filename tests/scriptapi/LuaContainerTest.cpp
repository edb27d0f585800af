// The container functions over arrays, sets and maps handed to Lua as their script objects.
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Set.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "tests/script/ScriptTestSupport.h"

namespace {

class LuaContainerTest : public ScriptTest {
protected:
    // Makes the container the Lua global of that name.
    template <class T> void Expose(const char *name, T &container) {
        // Lua receives the container's address, not a copy, so script edits appear in the test's
        // own local. That local must outlive every Run that uses the name.
        ScriptManager::PushValue(L(), &container, MetaClassDescription_Typed<T>::GetMetaClassDescription());
        lua_setglobal(L(), name);
    }
};

TEST_F(LuaContainerTest, CountReadAppendAndRemoveOnAnArray) {
    DCArray<String> texts;
    Expose("c", texts);
    EXPECT_EQ(Run("return ContainerGetNumElements(c)"), Lines{"0"});
    // The array holds strings, so the number 5 is stored as "5". Insertion appends, and a
    // fractional index such as 1.9 is cut to 1.
    Run("ContainerInsertElement(c, 'a') ContainerInsertElement(c, 5) ContainerInsertElement(c, 'z')");
    EXPECT_EQ(
        Run("return ContainerGetNumElements(c), ContainerGetElement(c, 0), ContainerGetElement(c, 1.9)"),
        (Lines{"3", "a", "5"}));
    // A missing index reads as 0; positions outside the array read as nothing.
    EXPECT_EQ(Run("return ContainerGetElement(c), ContainerGetElement(c, 3), ContainerGetElement(c, -1), "
                  "ContainerGetElement(c, 0/0), ContainerGetElement(c, 1e12)"),
              (Lines{"a", "nil", "nil", "nil", "nil"}));
    // Only index 0 exists among these, so "a" goes and the rest move down. Indices 7 and -3 change
    // nothing.
    Run("ContainerRemoveElement(c, 0) ContainerRemoveElement(c, 7) ContainerRemoveElement(c, -3)");
    ASSERT_EQ(texts.mSize, 2);
    EXPECT_EQ(texts.mpStorage[0], String("5"));
    EXPECT_EQ(texts.mpStorage[1], String("z"));
    Take("ScriptError");
    // A nil container counts as empty and leaves no error.
    EXPECT_EQ(Run("return ContainerGetNumElements(nil)"), Lines{"0"});
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(LuaContainerTest, ElementsThatDoNotFitAreRefusedWithTheirLines) {
    DCArray<float> numbers;
    DCArray<Vector3> points;
    Expose("f", numbers);
    Expose("v", points);
    struct Case {
        const char *code;
        const char *channel;
        const char *line;
    };
    // A null channel stands for the default log. Even the plain number 5 is refused by a float
    // array, with a message that calls it a string.
    const Case cases[] = {
        {"ContainerInsertElement(f, 5)", nullptr,
         "luaContainerInsertElement: Element is string, but type mismatch"},
        {"ContainerInsertElement(f, {x = 1})", nullptr,
         "luaContainerInsertElement: Unimplemented LUA table types"},
        {"ContainerInsertElement(f, v)", nullptr, "luaContainerInsertElement: Type mismatch"},
        // This line has no line break of its own: the next error finishes it.
        {"ContainerInsertElement(f, true) ContainerGetNumElements()", "ScriptError",
         "(ContainerInsertElement)Type not implemented."},
    };
    for (const Case &c : cases) {
        // Clears the channel first, so the single line expected below can come only from this
        // case.
        Take(c.channel);
        Run(c.code);
        const Lines lines = Take(c.channel);
        // Stops the test here when nothing was logged, since the next check reads the first line.
        ASSERT_EQ(lines.size(), 1u) << c.code;
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
    // None of the refused elements may have left an entry behind.
    EXPECT_EQ(numbers.mSize, 0);

    Take(nullptr);
    // A table is accepted for a vector, unlike for a float: the x it has is used, and the missing
    // y and z become 0.
    Run("ContainerInsertElement(v, {x = 1})");
    EXPECT_TRUE(Take(nullptr).empty());
    ASSERT_EQ(points.mSize, 1);
    EXPECT_EQ(points.mpStorage[0].x, 1.0f);
    EXPECT_EQ(points.mpStorage[0].y, 0.0f);
    EXPECT_EQ(points.mpStorage[0].z, 0.0f);
}

TEST_F(LuaContainerTest, SetsKeepTheirOrderAndMapsTakeNoInsertByPosition) {
    Set<String> names;
    names.insert(String("b"));
    Map<String, int> scores;
    scores[String("k")] = 1;
    Expose("s", names);
    Expose("m", scores);
    // The set starts with "b", so inserting "a" puts it first and inserting "b" again adds
    // nothing. That leaves two elements, and position 2 is past the end.
    Run("ContainerInsertElement(s, 'a') ContainerInsertElement(s, 'b')");
    EXPECT_EQ(Run("return ContainerGetNumElements(s), ContainerGetElement(s, 0), ContainerGetElement(s, 2)"),
              (Lines{"2", "a", "nil"}));
    Take("ScriptError");
    Run("ContainerInsertElement(m, 'x')");
    // A map insert would need a key, and position alone gives none: one error is left and the map
    // keeps its single entry.
    EXPECT_EQ(Take("ScriptError").size(), 1u);
    EXPECT_EQ(scores.size(), 1u);
    // Reading a map by position gives the value, 1, not the key "k".
    EXPECT_EQ(Run("return ContainerGetElement(m, 0)"), Lines{"1"});
}

} // namespace
