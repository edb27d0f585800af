#pragma once
// A key callback that a script put on a property key: when the key changes, the Lua function it
// captured starts as a script thread with the key's name and the value the owner set now resolves.
// Its identity is the function's name (with its CRC-32), so a key holds at most one per name. The
// function is captured from the state the callback was made in; once that state is gone the
// callback does nothing.
#include <cstdint>

#include "core/HeldForScripts.h"
#include "core/String.h"
#include "resource/FunctionBase.h"

class PropertySet;

class LUAPropertyKeyCallback : public FunctionBase {
public:
    static constexpr int32_t kKind = 17;

    LUAPropertyKeyCallback();
    ~LUAPropertyKeyCallback() override;

    // Stores the name and captures the global of that name in a registry reference (-1 when nil).
    void SetLuaFunction(const String &name);

    ID GetID() const override;
    MetaClassDescription *GetArgumentDescription() const override { return mpKeyType; }
    // The value handed in is not used: the key is read again from the owner.
    void Call(void *data, MetaClassDescription *dataClass) override;

    String mLuaFunction;
    String mKeyName;
    int32_t mLuaRef = -1;
    PropertySet *mpOwner = nullptr;
    MetaClassDescription *mpKeyType = nullptr;
    // What the scripts' memory limit counts for a callback a script put on a key, given back when
    // the set lets it go.
    HeldForScripts::Holding mHeldForScripts;

private:
    bool RefIsCurrent() const;

    uint32_t mGeneration = 0;
};
