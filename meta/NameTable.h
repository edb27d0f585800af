#pragma once
// Engine type names: the names under which the data know the reflected types ("int", "d_bool",
// "class String", "class DCArray<class String>"). Reflection learns a type only by the compiler's
// name for it, which the name table translates. The table starts with two built-in pairs; the text
// file "nametable.dat" (line pairs: compiler type name, engine type name), generated for each
// program at build time by tools/nametable, adds the rest once the game thread has switched it on.
//
// Where the file is read from, first found wins:
//   1. the file named by SetFileName (tests point this at their own program's table);
//   2. <program folder>/../Resources/nametable.dat, the table installed with this build of the
//      program, so a data folder carrying a table of another build cannot mislead it;
//   3. "nametable.dat" in the current directory, the data folder.
#include <typeinfo>

class NameTable {
public:
    // Lets translations read the file; off at start. The game thread turns it on before the engine.
    static void Enable();
    static bool IsEnabled();

    static void SetFileName(const char *path);

    // Forgets every pair and name read, as at the start of the process: the next lookup reads the
    // file again. The names handed out before are gone, so only a program that keeps none may call
    // it (the name table's fuzz target, which reads one table after another).
    static void Forget();
};

// The engine type name of a type; the empty text when the table has none. The text stays valid
// for the whole run, also after a later reading of the file has replaced the entry.
const char *GetEngineTypeName(const std::type_info &type);

// Declares, beside a type, an engine type name that is not of the form "class X" (the fundamental
// data types, enumerations). Used at global scope. Does nothing at run time: the pair (C++ spelling,
// engine name) is left in the program's "engine_type_names" section, where the name-table tool
// finds it.
template <class T>
struct EngineTypeNameDeclaration;

#define ENGINE_TYPE_NAME_JOIN2(a, b) a##b
#define ENGINE_TYPE_NAME_JOIN(a, b) ENGINE_TYPE_NAME_JOIN2(a, b)
// The specialisation makes a second declaration for one type a compile error. The pair itself has
// internal linkage: an inline member would land in one comdat group per translation unit, and
// optimised links then see several groups defining the same pair.
#define ENGINE_TYPE_NAME(type, engineName)                                                                         \
    template <>                                                                                                    \
    struct EngineTypeNameDeclaration<type> {};                                                                     \
    [[gnu::used, gnu::section("engine_type_names")]] static constexpr char ENGINE_TYPE_NAME_JOIN(                  \
        kEngineTypeNamePair, __COUNTER__)[] = #type "\0" engineName
