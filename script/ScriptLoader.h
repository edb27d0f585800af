#pragma once
// The engine's loader of Lua source: script files (a ".lenc" twin, deciphered in place, wins over the
// plain file), command texts, and the writer of enciphered twins. Precompiled chunks are refused:
// Lua 5.1 does not check byte code as it loads it.
#include <cstddef>

#include "core/String.h"

struct lua_State;

class ScriptLoader {
public:
    // Pushes the chunk of the file (status 0, the chunk named "@" and the file actually read), or an
    // error text with Lua's load status.
    static int LoadFile(lua_State *L, const char *name);
    // Compiles a text as a chunk of that name. Lua's load status.
    static int LoadBuffer(lua_State *L, const char *text, size_t length, const char *chunkName);
    // Writes the enciphered twin of a plain script beside it.
    static void WriteEncryptedScript(const String &name);
};
