// CheckLayers ROOT: walks every source file (.h, .cpp) under ROOT and fails when one includes a
// header of a higher layer. The layers, lowest first, are those of the engineering notes:
// platform, Shared (the Win32, Direct3D and DirectSound emulation and the porting base), the ATL
// base over the Win32 emulation, core, meta, resource, script, the world (scene, animation, chore,
// dialog, render: one layer, they use each other), scriptapi, engine, and the programs on top (the
// shell, tools, benchmarks). A file may include headers of its own layer or below. Folders of no
// layer (tests, build output, data) are not walked; a source folder the table does not know fails
// the check, so every new folder is given its place.
//
// Prints one line per violation, "FILE:LINE: includes "HEADER" (layer A above layer B)", and exits
// 1 when there is any; 0 otherwise.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer {
    const char *prefix; // a folder, relative to the root, with '/' separators
    int rank;
    const char *name;
};

// Longest prefix wins.
constexpr Layer kLayers[] = {
    {"platform", 0, "platform"},
    {"Shared", 1, "Shared"},
    {"platform/ATL", 2, "platform/ATL (on the Win32 emulation)"},
    {"core", 3, "core"},
    {"meta", 4, "meta"},
    {"resource", 5, "resource"},
    {"script", 6, "script"},
    {"scene", 7, "world"},
    {"animation", 7, "world"},
    {"chore", 7, "world"},
    {"dialog", 7, "world"},
    {"render", 7, "world"},
    {"scriptapi", 8, "scriptapi"},
    {"engine", 9, "engine"},
    {"Shared/GameWrapper", 10, "shell"},
    {"logo", 10, "programs"},
    {"launcher", 10, "programs"},
    {"tools", 10, "programs"},
    {"bench", 10, "programs"},
    {"fuzz", 10, "programs"},
};

// Top-level folders that hold no layered sources.
const std::set<std::string> kNotWalked = {"tests", "build", "cmake", "sample", "docs"};

std::optional<Layer> LayerOf(const std::string &path) {
    std::optional<Layer> best;
    size_t bestLength = 0;
    for (const Layer &layer : kLayers) {
        const std::string prefix = std::string(layer.prefix) + "/";
        if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() > bestLength) {
            best = layer;
            bestLength = prefix.size();
        }
    }
    return best;
}

bool IsSource(const fs::path &path) {
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp" || extension == ".hpp" || extension == ".inl";
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: CheckLayers ROOT\n");
        return 2;
    }
    const fs::path root = argv[1];
    if (!fs::is_directory(root)) {
        std::fprintf(stderr, "CheckLayers: %s is not a folder\n", argv[1]);
        return 2;
    }
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> problems;
    int files = 0;

    std::vector<fs::path> tops;
    for (const fs::directory_entry &entry : fs::directory_iterator(root))
        if (entry.is_directory())
            tops.push_back(entry.path());
    std::sort(tops.begin(), tops.end());
    for (const fs::path &top : tops) {
        const std::string name = top.filename().string();
        if (name.empty() || name[0] == '.' || kNotWalked.count(name) || name.rfind("build", 0) == 0)
            continue;
        std::vector<fs::path> sources;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(top))
            if (entry.is_regular_file() && IsSource(entry.path()))
                sources.push_back(entry.path());
        std::sort(sources.begin(), sources.end());
        for (const fs::path &source : sources) {
            const std::string relative = fs::relative(source, root).generic_string();
            const std::optional<Layer> own = LayerOf(relative);
            if (!own) {
                problems.push_back(relative + ": the folder has no layer (add it to tools/layering/CheckLayers.cpp)");
                continue;
            }
            ++files;
            std::ifstream in(source);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch match;
                if (!std::regex_search(line, match, include))
                    continue;
                const std::string header = match[1].str();
                const std::optional<Layer> target = LayerOf(header);
                // Includes of no layer (system and library headers, the tests' own) are not ours to order.
                if (!target || target->rank <= own->rank)
                    continue;
                problems.push_back(relative + ":" + std::to_string(number) + ": includes \"" + header + "\" (" +
                                   target->name + " is above " + own->name + ")");
            }
        }
    }
    for (const std::string &problem : problems)
        std::printf("%s\n", problem.c_str());
    if (!problems.empty()) {
        std::printf("CheckLayers: %zu include(s) point up a layer\n", problems.size());
        return 1;
    }
    std::printf("CheckLayers: %d files, every include points to its own layer or below\n", files);
    return 0;
}
