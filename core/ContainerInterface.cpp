#include "core/ContainerInterface.h"

#include <cstdio>

String ContainerInterface::FormatElementName(int32_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "Element: %d", index);
    return String(text);
}

void ContainerInterface::ObjectToString(const void *object, MetaClassDescription *objectClass, String &) {
    // The ToString operation (id 23) lives in the class's operation table; a class without a
    // description has none, and the text stays empty.
    (void)object;
    (void)objectClass;
}
