#pragma once
// stb's image decoder, for the sources that decode images (the image importer, the logo player's
// textures). Builds call Debian's shared libstb; the fuzz build (ENGINE_STB_IMAGE_FROM_HEADER)
// compiles the decoder from its header into each such source instead, file-local, so that the
// fuzzer's instrumentation and the sanitizers reach inside it.
#ifdef ENGINE_STB_IMAGE_FROM_HEADER
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#endif
#include <stb_image.h>
