#pragma once
// Argument record of the convert-from meta operation: the value to set the object from, and its class.

class MetaClassDescription;

namespace Meta {

struct ConvertFromInfo {
    const void *mpFromObject = nullptr;
    const MetaClassDescription *mpFromObjDescription = nullptr;
};

} // namespace Meta
