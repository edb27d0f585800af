#pragma once
// A callback that copies the value it is called with into a key of another set, as storing a
// value there does (animation managers drive property keys with these). The set is not owned.
#include "core/String.h"
#include "resource/FunctionBase.h"

class PropertySet;

class PropertyKeyFunction : public FunctionBase {
public:
    static constexpr int32_t kKind = 3;

    static PropertyKeyFunction *Create(PropertySet *target, const String &keyName);
    PropertyKeyFunction(PropertySet *target, const String &keyName);

    ID GetID() const override { return ID(); }
    MetaClassDescription *GetArgumentDescription() const override { return nullptr; }
    void Call(void *data, MetaClassDescription *dataClass) override;

    PropertySet *mpTarget;
    String mKeyName;
};
