#pragma once
// The script API reference (docs/script-api.md): every native script function as the engine
// registers it, by category in registration order, each with its usage text (what it returns, its
// name and its arguments) and its description, verbatim. WriteScriptApi writes it; a test keeps the
// committed file equal to what the registrations say.
#include <string>

class ScriptApiReference {
public:
    // Registers every category's functions (their texts are filled as they register; without a Lua
    // state nothing else happens) and answers the reference as Markdown.
    static std::string Markdown();

    // The command that rewrites the committed file, for messages that find it out of date.
    static constexpr const char *kRegenerate = "build/release/WriteScriptApi docs/script-api.md";
};
