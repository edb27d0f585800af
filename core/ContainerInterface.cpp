#include "core/ContainerInterface.h"

#include <cstdio>

String ContainerInterface::FormatElementName(int32_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "Element: %d", index);
    return String(text);
}

void ContainerInterface::ObjectToString(const void *object, MetaClassDescription *objectClass, String &text) {
    // A class without a description, or a program without reflection, has no ToString: the text stays empty.
    if (object && objectClass && sToString)
        sToString(object, objectClass, text);
}
