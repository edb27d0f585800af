/*
 * Searches two property lists in turn and converts the first string found under the key. A value
 * of another kind counts as absent, so the search moves on to the next source. Nothing is cached:
 * each call asks the preferences again and, if they lack the key, reads the defaults file again.
 */
#include "logo/Core/LogoPreferences.h"

#include "platform/CoreFoundation/AppPreferences.h"
#include "platform/CoreFoundation/PropertyList.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// The string under the key of a section dictionary, or null.
const PropertyList *SectionString(const PropertyList *section, const char *key) {
    if (!section || !section->Is(PropertyList::Kind::Dictionary))
        return nullptr;
    PropertyListRef value = section->Get(key);
    return value && value->Is(PropertyList::Kind::String) ? value.get() : nullptr;
}

// The value of the text's leading decimal digits, kept to 32 bits; 0 when there are none.
int32_t LeadingInteger(const std::string &text) {
    errno = 0;
    // strtol takes a sign and stops at the first other character: "12px" gives 12, "3000000000" is
    // held at 2147483647.
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

int32_t LogoPreferences::GetInt(const char *section, const char *key, int32_t defaultValue) {
    if (!section || !key)
        return defaultValue;
    ConstPropertyListRef user = AppPreferences::CopyValue(section);
    // A string without digits, such as "on", gives 0 and ends the search.
    if (const PropertyList *value = SectionString(user.get(), key))
        return LeadingInteger(value->Text());
    ConstPropertyListRef defaults = PropertyList::ReadFile("defaults.plist");
    if (defaults && defaults->Is(PropertyList::Kind::Dictionary)) {
        PropertyListRef entries = defaults->Get(section);
        if (const PropertyList *value = SectionString(entries.get(), key))
            return LeadingInteger(value->Text());
    }
    return defaultValue;
}
