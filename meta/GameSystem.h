#pragma once
// The engine's static settings, set by the preference callbacks.
#include "meta/d_bool.h"

class GameSystem {
public:
    // "Encrypt MetaStreams": kept for the preference; meta streams encipher every file they write.
    static void SetEncryptMetaStreams(d_bool value) { sbEncryptMetaStreams = value; }
    // "Compress Animations": animations are compressed before they are written while it is set.
    static void SetCompressAnimations(d_bool value) { sbCompressAnimations = value; }

    static inline bool sbEncryptMetaStreams = false;
    static inline bool sbCompressAnimations = false;
};
