// MakeSampleMovie FOLDER: writes the sample game's intro movie "intro1.mov" into the folder: two
// seconds of rendered pictures at 160 x 120 with a 440 Hz tone.
#include "tools/movie/MovieContent.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleMovie FOLDER\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/intro1.mov";
    MovieContent::Settings settings;
    if (!MovieContent::WriteMovie(path, settings)) {
        std::fprintf(stderr, "MakeSampleMovie: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
