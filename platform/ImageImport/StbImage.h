#pragma once
// stb's image decoder, for the image importer, which decodes every image of the engine, its tools
// and the logo player, each only after its format's entry (ImageFormat.h) let it through. Builds
// call Debian's shared libstb; the fuzz build (ENGINE_STB_IMAGE_FROM_HEADER) compiles the decoder
// from its header into the importer instead, file-local, so that the fuzzer's instrumentation and
// the sanitizers reach inside it.
#ifdef ENGINE_STB_IMAGE_FROM_HEADER
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// The formats the import does not read are left out (ImageFormat refuses them in every build).
#define STBI_NO_HDR
#define STBI_NO_PIC
// Three of UBSan's checks are left out in the decoder's own functions, for what Debian 12's version
// does and the programs, which call that version, cannot change: on damaged files it shifts by 32
// bits (reading on past the end of a JPEG's coded data) and lets an int overflow (a huge number in
// a header), which give wrong pixels of a damaged image; and it copies an empty PNG data chunk (valid
// in a file) as zero bytes to a null pointer, which does nothing. AddressSanitizer and the other
// checks stay, so that a fault the decoder makes in memory is still found.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("shift", "signed-integer-overflow", "nonnull-attribute"))), \
                             apply_to = function)
#include <stb_image.h>
#pragma clang attribute pop
#else
#include <stb_image.h>
#endif
#else
#include <stb_image.h>
#endif
