#pragma once
// A running conversation of the dialog manager. What it plays is tagged with its id, held in an
// InstanceID attached as object data named "dialog_instance".
#include <cstdint>

#include "meta/MetaClassDescription_Typed.h"

class DialogInstance {
public:
    // The id of the conversation a line, sound or timed text belongs to. Its description makes
    // none: the dialog code attaches ids it made itself.
    class InstanceID {
    public:
        static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

        explicit InstanceID(int32_t id) : mID(id) {}

        static MetaClassDescription *InternalGetMetaClassDescription();

        int32_t mID;
    };
};
