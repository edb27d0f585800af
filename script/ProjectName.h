#pragma once
// The name of the project being worked on, which scripts set and dialogs compare with their own
// project word; empty at start, kept across script loads.
#include "core/String.h"

String &ProjectName();
