#pragma once
// Argument record of the equivalence meta operation: the caller presets mbEqual to false and
// points mpOther at the value to compare with; the operation writes the answer.

class MetaClassDescription;
class MetaMemberDescription;

namespace Meta {

struct Equivalence {
    bool mbEqual = false;
    void *mpOther = nullptr;
};

} // namespace Meta
