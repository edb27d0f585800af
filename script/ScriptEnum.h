#pragma once
// The value of a script-defined enumeration: the name of its current value. Each named list of
// allowed values gets a run-time class description of its own that shares this type's operations.
#include "core/String.h"

class MetaClassDescription;

struct ScriptEnum {
    static MetaClassDescription *InternalGetMetaClassDescription();

    String mCurValue;
};
