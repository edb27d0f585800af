#include "meta/NameTable.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

#include "Shared/Elements/ConfinedOpen.h"
#include "core/Pool.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/GameShell/ShellHooks.h"

namespace {

// Compiler type name -> engine type name. The engine names live in a set that only grows, so a
// name handed out stays valid when a later reading of the file replaces its entry.
struct Table {
    std::map<std::string, const char *, std::less<>> entries;
    std::set<std::string, std::less<>> names;
    bool enabled = false;
    std::string fileName;

    void Set(const std::string &compilerName, const std::string &engineName) {
        entries[compilerName] = names.insert(engineName).first->c_str();
    }

    // The entry's engine name; null when there is none or it is empty.
    const char *Find(std::string_view compilerName) const {
        const auto it = entries.find(compilerName);
        return it != entries.end() && it->second[0] ? it->second : nullptr;
    }
};

// Never destroyed: descriptions point into it until the very end of the process.
Table &TheTable() {
    static Table &table = *new Table;
    return table;
}

bool Readable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

std::string TableFilePath(const Table &table) {
    if (!table.fileName.empty())
        return table.fileName;
    const std::string installed = Bundle::ProgramFolder() + "/../Resources/nametable.dat";
    return Readable(installed) ? installed : std::string("nametable.dat");
}

// One line of at most 1023 characters, its line feed removed; a longer line is cut there and its
// rest becomes the next line.
bool ReadLine(FILE *file, std::string &line) {
    char buffer[1024];
    if (!std::fgets(buffer, sizeof buffer, file))
        return false;
    size_t length = std::strlen(buffer);
    if (length > 0 && buffer[length - 1] == '\n')
        --length;
    line.assign(buffer, length);
    return true;
}

// The table file; the one in the working folder (the game's data folder) is opened confined there,
// so that a link in a game folder leads to no other file.
FILE *OpenTableFile(const std::string &path) {
    if (!path.empty() && path[0] == '/')
        return std::fopen(path.c_str(), "r");
    return ConfinedOpen::Stream(ConfinedOpen::Open(AT_FDCWD, path.c_str(), O_RDONLY), "r");
}

void ReadTableFile(Table &table) {
    FILE *file = OpenTableFile(TableFilePath(table));
    if (!file)
        return;
    std::string compilerName;
    std::string engineName;
    while (ReadLine(file, compilerName) && ReadLine(file, engineName))
        table.Set(compilerName, engineName);
    std::fclose(file);
}

// Pools report a full pool under the engine's name of the pooled type, when the table has one.
const char *PoolTypeNameFromTable(const std::type_info &type) {
    const char *name = GetEngineTypeName(type);
    return name[0] ? name : nullptr;
}

const bool gPoolNamesInstalled = (SetPoolTypeNameFunction(&PoolTypeNameFromTable), true);

} // namespace

void NameTable::Enable() { TheTable().enabled = true; }

bool NameTable::IsEnabled() { return TheTable().enabled; }

void NameTable::SetFileName(const char *path) { TheTable().fileName = path ? path : ""; }

void NameTable::Forget() {
    Table &table = TheTable();
    table.entries.clear();
    table.names.clear();
}

const char *GetEngineTypeName(const std::type_info &type) {
    (void)gPoolNamesInstalled;
    Table &table = TheTable();
    // A complete table names int; until one does, the built-in pairs and the file are (re)loaded.
    if (!table.Find("i")) {
        if (!table.Find("c")) {
            table.Set("c", "char");
            table.Set("16LanguageResource", "class LanguageResource");
        }
        if (table.enabled)
            ReadTableFile(table);
    }
    const char *name = table.Find(type.name());
    if (name)
        return name;
    // A type the table does not name: a place to stop in a debugger.
    if (table.enabled)
        DebugHook();
    return "";
}
