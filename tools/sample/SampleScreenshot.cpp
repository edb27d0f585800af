// Takes a picture of the sample game: plays the game in the data folder (a copy of sample/; the
// game writes its preferences and its save there) with the fixed frame clock of the end-to-end
// test up to the frame, and writes that frame at half size as a PNG image.
//
//   SampleScreenshot DATA_FOLDER OUTPUT.png [FRAME]     (FRAME: 37, the hero on his way)
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "meta/NameTable.h"
#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/Display.h"
#include "tools/sample/SampleSession.h"

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: SampleScreenshot DATA_FOLDER OUTPUT.png [FRAME]\n");
        return 2;
    }
    const long frame = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 37;
    if (frame < 1 || frame > 100000) {
        std::fprintf(stderr, "SampleScreenshot: the frame is a number from 1 to 100000\n");
        return 2;
    }
    if (!Cocoa::Display::Available()) {
        std::fprintf(stderr, "SampleScreenshot: no display (run it under xvfb-run)\n");
        return 1;
    }
    const std::filesystem::path output = std::filesystem::absolute(argv[2]);
    NameTable::SetFileName(SAMPLE_SCREENSHOT_NAME_TABLE);
    NameTable::Enable();
    // Nobody is there to answer a message box: it is printed and its default taken.
    Cocoa::AlertPanel::SetTestHook([](const Cocoa::AlertPanel &panel) {
        std::fprintf(stderr, "%s: %s\n", panel.Title().c_str(), panel.Message().c_str());
        return Cocoa::AlertPanel::kDefault;
    });

    SampleSession::Picture picture;
    bool grabbed = false;
    {
        SampleSession session(std::filesystem::absolute(argv[1]));
        grabbed =
            session.Start() && session.RunTo(static_cast<int32_t>(frame) - 1) && session.GrabFrame(picture);
        session.Shutdown();
    }
    if (!grabbed) {
        std::fprintf(stderr, "SampleScreenshot: the game ended before frame %ld, or drew nothing\n", frame);
        return 1;
    }
    const SampleSession::Picture half = SampleSession::HalfSize(picture);
    if (!stbi_write_png(output.c_str(), half.width, half.height, 3, half.rgb.data(), half.width * 3)) {
        std::fprintf(stderr, "SampleScreenshot: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("wrote %s (frame %ld, %d x %d)\n", output.c_str(), frame, static_cast<int>(half.width),
                static_cast<int>(half.height));
    return 0;
}
