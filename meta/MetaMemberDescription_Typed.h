#pragma once
// A member description that knows its member's type M, so that the type's description is built
// only when it is first wanted (member types may refer back to the type that registers them).
#include "meta/MetaMemberDescription.h"

template <class T> class MetaClassDescription_Typed;

template <class M>
class MetaMemberDescription_Typed : public MetaMemberDescription {
public:
    MetaClassDescription *InternalGetMemberClassDescription() const override {
        return MetaClassDescription_Typed<M>::GetMetaClassDescription();
    }
};

// The typed class description comes after: it includes the registration helpers, which need this
// class complete.
#include "meta/MetaClassDescription_Typed.h"
