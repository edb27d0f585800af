#pragma once
// A Lua function that scripts name for the dialog runtime to call (the dialog user interface's and
// the subtitles' callbacks). The call looks the global function of exactly that name up and starts
// it as a new script thread with its arguments: a name is never compiled as source text, so any
// text may name a function.
#include <cstdint>

#include "core/String.h"

class DialogScriptCallback {
public:
    void SetName(const String &name) { mName = name; }
    const String &GetName() const { return mName; }
    bool IsSet() const { return !mName.empty(); }
    // Whether a global Lua function of the name exists.
    bool Exists() const;

    // Start the function with these arguments; false when no function of the name could be called.
    bool Call() const;
    bool Call(int32_t value) const;
    bool Call(const String &first, const String &second) const;

private:
    bool Start(const String *texts, int32_t textCount, const int32_t *numbers, int32_t numberCount) const;

    String mName;
};
