/*
 * Defines the one hook table; constinit makes its entries null before any dynamic initializer
 * runs.
 */
#include "resource/SaveGameHooks.h"

constinit SaveGameHooks SaveGameHooks::sHooks;
