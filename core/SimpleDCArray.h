#pragma once
// A DCArray that is never reflected: it names no element class. The meta stream's block stack
// and class-version list are kept in it.
#include "core/DCArrayBase.h"

template <typename T>
class SimpleDCArray : public DCArrayBase<T> {
public:
    MetaClassDescription *GetContainerDataClassDescription() const override { return nullptr; }
};
