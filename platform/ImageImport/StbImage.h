#pragma once
// stb's image decoder, for the sources that decode images (the image importer, the logo player's
// textures). Builds call Debian's shared libstb; the fuzz build (ENGINE_STB_IMAGE_FROM_HEADER)
// compiles the decoder from its header into each such source instead, file-local, so that the
// fuzzer's instrumentation and the sanitizers reach inside it.
#ifdef ENGINE_STB_IMAGE_FROM_HEADER
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// The decoder copies an empty PNG data chunk (a valid file may hold one) as zero bytes into a buffer
// not yet made: memcpy with a null pointer and a length of 0, which C calls undefined and which does
// nothing. Only that check is left out, and only in the decoder's own functions.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("nonnull-attribute"))), apply_to = function)
#include <stb_image.h>
#pragma clang attribute pop
#else
#include <stb_image.h>
#endif
#else
#include <stb_image.h>
#endif
