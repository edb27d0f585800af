#pragma once
// The engine's growable array of T, reachable through ContainerInterface; the instances held by
// reflected classes are reflected themselves.
#include "core/DCArrayBase.h"

template <typename T>
class DCArray : public DCArrayBase<T> {
public:
    MetaClassDescription *GetContainerDataClassDescription() const override {
        return ContainerInterface::ClassDescriptionOf<T>();
    }
};
