/*
 * Lets an array object answer its own type tag besides the base one.
 */
#include "logo/Core/Array_.h"

namespace Tovik {

BaseObject *Array_::Cast(uint32_t tag) {
    return tag == kTagArray ? this : BaseObject::Cast(tag);
}

} // namespace Tovik
