#pragma once
// An array of object pointers that answers the tag "arry"; it does not own its objects.
#include "logo/Core/TypedMap.h"

namespace Tovik {

class Array_ : public Entity, public TypedArray<BaseObject *> {
public:
    BaseObject *Cast(uint32_t tag) override;
};

} // namespace Tovik
