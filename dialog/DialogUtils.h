#pragma once
// What the dialog elements share: their kinds and the naming of new elements.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Ptr.h"
#include "core/String.h"

namespace DialogUtils {

// The element kinds, as stored.
enum DialogElemT : int32_t {
    eElem_Line = 0,
    eElem_Exchange = 1,
    eElem_Item = 2,
    eElem_Branch = 3,
    eElem_Dialog = 4,
    eElem_Text = 5,
};

// The prefix followed by the first number from 1 that no element of the list carries as its name,
// ignoring case.
template <class T> void FindUnusedName(const DCArray<Ptr<T>> &elements, const String &prefix, String &name) {
    for (int32_t n = 1;; ++n) {
        name = prefix + String(n);
        bool taken = false;
        for (int32_t i = 0; i < elements.mSize && !taken; ++i)
            taken = elements.mpStorage[i] && String::IsEqualNoCase(elements.mpStorage[i]->mName, name);
        if (!taken)
            return;
    }
}

} // namespace DialogUtils
