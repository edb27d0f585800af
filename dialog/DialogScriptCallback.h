#pragma once
// A Lua function that scripts name for the dialog runtime to call (the dialog user interface's and
// the subtitles' callbacks). The name is kept only when it is a plain Lua identifier, and the call
// looks the global function up and starts it as a new script thread with its arguments: a name is
// never compiled as source text.
#include <cstdint>

#include "core/String.h"

class DialogScriptCallback {
public:
    // Stores the name; a name that is not an identifier is refused with a console line (the
    // caller names who sets it) and leaves the callback empty.
    void SetName(const String &name, const char *setter);
    const String &GetName() const { return mName; }
    bool IsSet() const { return !mName.empty(); }
    // Whether a global Lua function of the name exists.
    bool Exists() const;

    // Start the function with these arguments; false when no function of the name could be called.
    bool Call() const;
    bool Call(int32_t value) const;
    bool Call(const String &first, const String &second) const;

    static bool IsIdentifier(const String &name);

private:
    bool Start(const String *texts, int32_t textCount, const int32_t *numbers, int32_t numberCount) const;

    String mName;
};
