#pragma once
#include "meta/Reader.h"
