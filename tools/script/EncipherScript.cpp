// Writes the enciphered ".lenc" twin of each script named, beside it, through the engine's own script
// writer and under the cipher key of the settings ("streams"/"blowfishKey"). The engine reads the twin
// in place of the plain script.
//
//   EncipherScript SCRIPT.lua...
#include <cstdio>
#include <string_view>

#include "core/ConsoleBase.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "script/ScriptManager.h"

namespace {

// The console's lines, oldest first, to stderr.
void ReportConsole(const ConsoleBase &console) {
    for (const TextBuffer::Line *line = console.mTextBuffer.FirstLine(); line;
         line = console.mTextBuffer.NextLine(line))
        std::fprintf(stderr, "%s\n", line->Text());
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCRIPT.lua...\n", argv[0]);
        return 2;
    }
    ConsoleBase console;
    gpConsole = &console;
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const String path = FileSysBase::AbsolutePath(argv[i]);
        const String name = String::GetFileName(path);
        String twin(name);
        String::SetExtension(twin, "lenc");
        FileSysBase fileSys;
        DirectoryWin32 folder(String::GetPath(path), true);
        fileSys.AddDirectory(&folder);
        fileSys.SetHomeDirectory(&folder);
        if (path.empty() || !fileSys.FileExists(name)) {
            std::fprintf(stderr, "%s: no script %s\n", argv[0], argv[i]);
            ++failures;
            continue;
        }
        ScriptManager::WriteEncryptedScript(name);
        if (!fileSys.FileExists(twin)) {
            std::fprintf(stderr, "%s: could not write the twin of %s\n", argv[0], argv[i]);
            ++failures;
        }
    }
    ReportConsole(console);
    gpConsole = nullptr;
    return failures ? 1 : 0;
}
