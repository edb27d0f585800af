/*
 * Answers extension queries from the driver's list, corrected by the preference section that Load
 * derives from the GL version text. Supports looks in the cache first and falls back on
 * HasExtension, which works out the answer afresh and stores it. The integer and float settings
 * come from the same section and are not cached.
 */
#include "Shared/RenderStuff/CardSettings.h"

#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/PlistPrefs.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"

#include <cctype>
#include <cstring>

namespace {

constinit LogChannel gCardSettingsLog("info", "CardSettings", 2);

// Whether the space-separated list holds the name as a whole word.
bool ListHas(const std::string &list, const char *name) {
    const size_t length = std::strlen(name);
    if (length == 0)
        return false;
    for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
        const bool startsWord = at == 0 || list[at - 1] == ' ';
        const bool endsWord = at + length == list.size() || list[at + length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

} // namespace

// "2.1 Abc-10" gives "CardSettings#abc": the number and white space are skipped, and the first
// character that is not a letter ends the word. A null text, or one with no letter at that place,
// gives the bare "CardSettings#".
std::string CardSettings::SectionFor(const char *version) {
    std::string section = "CardSettings#";
    if (!version)
        return section;
    const char *at = version;
    while (std::isdigit(static_cast<unsigned char>(*at)) || *at == '.')
        ++at;
    while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')
        ++at;
    for (; (*at >= 'a' && *at <= 'z') || (*at >= 'A' && *at <= 'Z'); ++at)
        section += static_cast<char>(*at >= 'A' && *at <= 'Z' ? *at - 'A' + 'a' : *at);
    return section;
}

void CardSettings::Load(const GLContextRef &context) {
    mContext = context;
    if (context.IsNull())
        return;
    // Cached answers include the overrides of the previous section, so they must not outlive it.
    mCache.clear();
    GLContextRestorer restore;
    EnsureGLContextCurrent(context);
    mSection = SectionFor(reinterpret_cast<const char *>(gGL.GetString(GL_VERSION)));
    gCardSettingsLog.Debug("Key: %s", mSection.c_str());
}

bool CardSettings::HasExtension(const char *name) {
    if (mContext.IsNull() || !name)
        return false;
    if (!mHaveExtensions) {
        const char *list = reinterpret_cast<const char *>(gGL.GetString(GL_EXTENSIONS));
        mExtensions = list ? list : "";
        // Stays false when GL returns no list, so the next call asks again.
        mHaveExtensions = list != nullptr;
    }
    bool answer = ListHas(mExtensions, name);
    int32_t forced = 0;
    PlistPrefs::Get().GetInt(mSection.c_str(), name, &forced, 0, true);
    // Any value other than -1 and 1 leaves the driver's answer as it is.
    if (forced == -1)
        answer = false;
    else if (forced == 1)
        answer = true;
    mCache[name] = answer;
    return answer;
}

bool CardSettings::Supports(const char *name) {
    if (!name)
        return false;
    // Negative answers are cached too. A changed override is therefore not seen here until
    // HasExtension is called for the name or Load empties the cache.
    auto found = mCache.find(name);
    if (found != mCache.end())
        return found->second;
    return HasExtension(name);
}

int32_t CardSettings::GetInt(const char *key) {
    int32_t value = 0;
    PlistPrefs::Get().GetInt(mSection.c_str(), key, &value, 0, true);
    return value;
}

float CardSettings::GetFloat(const char *key, float defaultValue) {
    float value = defaultValue;
    PlistPrefs::Get().GetFloat(mSection.c_str(), key, &value, defaultValue, true);
    return value;
}

// Created at the first call with a null context, so its extension queries answer false until Load
// is given a real one.
CardSettings &BackSurfaceCardSettings() {
    static CardSettings settings;
    return settings;
}
