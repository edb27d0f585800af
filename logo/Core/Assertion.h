#pragma once
// Reports a broken internal rule and lets execution go on: "CONDITION (FILE:LINE)" as an error
// line of the channel "com.Ostrevane.assert".
#include <cstdint>

void ReportAssertion(const char *condition, const char *file, int32_t line);
