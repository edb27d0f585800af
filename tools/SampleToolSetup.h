#pragma once
// What every tool that writes the sample game's data sets up before it writes: its own build's
// type-name table (so the engine's type names reach the files), the intrinsic serializers, and a
// console for the engine's messages, alive as long as the setup.
#include <string>

#include "core/ConsoleBase.h"
#include "meta/IntrinsicOperations.h"
#include "meta/NameTable.h"

class SampleToolSetup {
public:
    explicit SampleToolSetup(const char *nameTable) {
        NameTable::SetFileName(nameTable);
        NameTable::Enable();
        RegisterIntrinsicSerializers();
        gpConsole = &mConsole;
    }
    SampleToolSetup(const SampleToolSetup &) = delete;
    SampleToolSetup &operator=(const SampleToolSetup &) = delete;

    // The output folder named on the command line, ending in a separator.
    static std::string Folder(const char *argument) {
        std::string folder(argument);
        if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
            folder += '/';
        return folder;
    }

private:
    ConsoleBase mConsole;
};
