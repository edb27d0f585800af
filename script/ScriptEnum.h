#pragma once
// The value of a script-defined enumeration: the name of its current value. Each named list of
// allowed values gets a run-time class description of its own ("ScriptEnum:" + list name) that
// shares this type's operations; it lives until the program ends.
#include <cstddef>

#include "core/DCArray.h"
#include "core/String.h"

class MetaClassDescription;

struct ScriptEnum {
    static MetaClassDescription *InternalGetMetaClassDescription();

    // The description of the list, found without regard to case (its values stay as they were), or
    // made with the values in their order.
    static MetaClassDescription *GetListDescription(const String &listName, const DCArray<String> &values);
    // The bytes that GetListDescription keeps for the program's life when it makes the list (0
    // when the list exists).
    static size_t NewListBytes(const String &listName, const DCArray<String> &values);

    String mCurValue;
};
