/*
 * Forwards a callback's argument into a named key of the target set, making the key when it is
 * missing; without target, data or class nothing is stored.
 */
#include "resource/PropertyKeyFunction.h"

#include "resource/PropertySet.h"

PropertyKeyFunction *PropertyKeyFunction::Create(PropertySet *target, const String &keyName) {
    return new PropertyKeyFunction(target, keyName);
}

PropertyKeyFunction::PropertyKeyFunction(PropertySet *target, const String &keyName)
    : FunctionBase(kKind), mpTarget(target), mKeyName(keyName) {}

void PropertyKeyFunction::Call(void *data, MetaClassDescription *dataClass) {
    if (mpTarget && data && dataClass)
        mpTarget->GetKeyInfo(mKeyName, true, false)->SetValue(data, dataClass);
}
