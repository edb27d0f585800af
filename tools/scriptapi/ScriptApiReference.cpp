#include "tools/scriptapi/ScriptApiReference.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "core/LinkedList.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"

namespace {

struct Category {
    std::string mName;
    std::vector<const LuaFunctionRegObject *> mFunctions;
};

// The text's lines without trailing blanks, and without blank lines at its end.
std::vector<std::string> TrimmedLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string line(text.substr(start, end - start));
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// A code fence longer than any run of backticks inside the block.
std::string FenceFor(const std::vector<std::string> &lines) {
    size_t longest = 0;
    for (const std::string &line : lines)
        for (size_t at = 0; (at = line.find('`', at)) != std::string::npos;) {
            const size_t end = std::min(line.find_first_not_of('`', at), line.size());
            longest = std::max(longest, end - at);
            at = end;
        }
    return std::string(std::max<size_t>(3, longest + 1), '`');
}

// GitHub's anchor of a heading made of letters and digits.
std::string Anchor(const std::string &heading) {
    std::string anchor;
    for (const char c : heading)
        if (std::isalnum(static_cast<unsigned char>(c)))
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return anchor;
}

} // namespace

std::string ScriptApiReference::Markdown() {
    std::vector<Category> categories;
    size_t total = 0;
    for (const LuaFunctionCategory::Walker walker : LuaFunctionCategory::Walkers()) {
        const LinkedList<LuaFunctionRegObject> *list = walker();
        if (!list->mpHead)
            continue;
        Category &category = categories.emplace_back();
        category.mName = list->mpHead->mpCategory ? list->mpHead->mpCategory : "";
        for (const LuaFunctionRegObject *function = list->mpHead; function; function = function->mpNext)
            category.mFunctions.push_back(function);
        total += category.mFunctions.size();
    }

    std::string out;
    out += "# Script API reference\n\n";
    out += "The native functions that the engine registers for Lua scripts, " + std::to_string(total) +
           " in " + std::to_string(categories.size()) +
           " categories. Each is shown by its usage text (what it returns, its name and its arguments; "
           "arguments in brackets are optional) and its description, as the engine registers them; "
           "many functions have no description. Scripts call them as globals: "
           "`AgentFind(\"Hero\")`.\n\n";
    out += "This file is written by `WriteScriptApi` (tools/scriptapi) from the registrations; do not edit "
           "it by hand. After a change to a function's registration, write it again with `";
    out += kRegenerate;
    out += "` (`./run.sh` builds the tool).\n\n";
    out += "## Categories\n\n";
    for (const Category &category : categories)
        out += "- [" + category.mName + "](#" + Anchor(category.mName) + ") (" +
               std::to_string(category.mFunctions.size()) + ")\n";
    for (const Category &category : categories) {
        out += "\n## " + category.mName + "\n";
        for (const LuaFunctionRegObject *function : category.mFunctions) {
            std::vector<std::string> lines = TrimmedLines(function->mpSignature ? function->mpSignature : "");
            const std::vector<std::string> description =
                TrimmedLines(function->mpDescription ? function->mpDescription : "");
            if (!description.empty()) {
                lines.emplace_back();
                lines.insert(lines.end(), description.begin(), description.end());
            }
            const std::string fence = FenceFor(lines);
            out += "\n### " + std::string(function->mpName ? function->mpName : "") + "\n\n" + fence + "\n";
            for (const std::string &line : lines)
                out += line + "\n";
            out += fence + "\n";
        }
    }
    return out;
}
