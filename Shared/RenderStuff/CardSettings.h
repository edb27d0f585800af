#pragma once
// Whether the graphics card of one GL context offers a GL extension, with per-vendor overrides from
// the preference sections "CardSettings#" + vendor word (1 forces an extension on, -1 off).
#include "Shared/RenderStuff/GLContextRef.h"

#include <map>
#include <string>

class CardSettings {
public:
    CardSettings() = default;

    // Describes the context; reads the vendor word of its GL version.
    void Load(const GLContextRef &context);
    // The driver's answer with the section's override; false for a settings object without a context.
    bool HasExtension(const char *name);
    // HasExtension answered from the cache when the name was asked before.
    bool Supports(const char *name);

    int32_t GetInt(const char *key);
    float GetFloat(const char *key, float defaultValue);

    const std::string &SectionName() const { return mSection; }
    const GLContextRef &Context() const { return mContext; }

    // The section of a GL version text: "CardSettings#" and the lower-case vendor word after the
    // version number.
    static std::string SectionFor(const char *version);

private:
    GLContextRef mContext;
    std::string mSection = "CardSettings#default";
    std::string mExtensions;
    bool mHaveExtensions = false;
    std::map<std::string, bool> mCache;
};

// The settings of the window's back surface (loaded by the device's first reset).
CardSettings &BackSurfaceCardSettings();
