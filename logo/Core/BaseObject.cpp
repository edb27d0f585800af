#include "logo/Core/BaseObject.h"

#include "logo/Core/Array_.h"
#include "logo/Core/BaseString.h"

#include <cinttypes>
#include <cstdio>

namespace Tovik {

namespace {

// Lives as long as the process, and with it the objects it keeps; it frees none of them.
Array_ &KeptObjects() {
    static Array_ *kept = new Array_;
    return *kept;
}

int32_t gPrintDepth = 0;

} // namespace

String_ *BaseObject::Describe() {
    String_ *text = new String_;
    text->Format("BaseObject 0x%" PRIXPTR, reinterpret_cast<uintptr_t>(this));
    KeepObject(text);
    return text;
}

BaseObject *BaseObject::Cast(uint32_t tag) {
    return tag == kTagBase ? this : nullptr;
}

void BaseObject::Print(BaseObject *object, const char *label) {
    ++gPrintDepth;
    if (gPrintDepth == 1 && object)
        std::printf("%s %s\n", label ? label : "", object->Describe()->CStr());
    --gPrintDepth;
}

void KeepObject(BaseObject *object) {
    KeptObjects().Append(object);
}

} // namespace Tovik
