/*
 * Keeps one shared string, built on first use and returned by mutable reference.
 */
#include "script/ProjectName.h"

String &ProjectName() {
    static String sName;
    return sName;
}
