#pragma once
// A meta header that reaches up into resource: the check must catch it.
#include "resource/FileThing.h"
