// Writes the script API reference (every native script function's usage and description, as the
// engine registers them) to a Markdown file: WriteScriptApi docs/script-api.md.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tools/scriptapi/ScriptApiReference.h"

int main(int argc, char **argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: WriteScriptApi FILE   (the project's reference is docs/script-api.md)\n");
        return 2;
    }
    const std::filesystem::path target = argv[1];
    const std::string text = ScriptApiReference::Markdown();
    // Written beside the target first, so a failed write leaves the old file as it was.
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "WriteScriptApi: cannot write \"%s\"\n", temporary.string().c_str());
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::fprintf(stderr, "WriteScriptApi: cannot replace \"%s\": %s\n", target.string().c_str(),
                     error.message().c_str());
        std::filesystem::remove(temporary, error);
        return 1;
    }
    return 0;
}
