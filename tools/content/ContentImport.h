#pragma once
// Turning an author's content into the engine's resources, through the engine's own importers and
// writers: images into textures, fonts into a font and its page, working meshes into meshes. The
// sample game's tools and the content converter share these steps. Each needs a tool setup
// (tools/SampleToolSetup.h) and a device (ContentDevice) while it runs.
#include <cstdint>
#include <filesystem>
#include <string>

namespace Tovik {
class IDirect3DDeviceImp;
}

namespace ContentImport {

// A Direct3D device without a window, made the render device while it lives: the import keeps
// textures and buffers in its memory.
class ContentDevice {
public:
    explicit ContentDevice(uint32_t side);
    ~ContentDevice();
    ContentDevice(const ContentDevice &) = delete;
    ContentDevice &operator=(const ContentDevice &) = delete;

private:
    Tovik::IDirect3DDeviceImp *mDevice;
};

// Imports the image (PNG, JPEG, TGA, BMP; up to the side the engine's texture reader makes) and
// writes the texture to output, once it reads back as the game reads it. The texture remembers the
// image by its bare name, so the same image gives the same bytes wherever it lies.
bool ImportTexture(const std::filesystem::path &image, const std::filesystem::path &output);

// A font's size as the author gives it: points at 96 pixels per inch ("12"), or a height in pixels
// ("13px", as a bitmap font's own heights are named). Points are 1 to 200; heights 1px to the
// height of 200 points.
struct FontSize {
    int32_t value = 0;
    bool pixels = false;
};

// Reads the size text given for the font file: digits, then "px" for a height. False, having
// refused it naming the text, when it is no size or out of range.
bool ReadFontSize(const std::string &fontFile, const std::string &text, FontSize &size);

// Rasterises the face in fontFile (TrueType, OpenType, or a bitmap font at a height it holds) at
// the size and writes "<face>_<size>.font" and its page "<face>_<size> (0).d3dtx" into the
// folder, <size> being the points ("12") or the height ("13px"): one page, 512 pixels wide or as
// many times twice that as the glyphs need. fontName receives "<face>_<size>". A refusal says why
// on stderr.
bool WriteFont(const std::filesystem::path &folder, const std::string &fontFile, const std::string &face,
               FontSize size, std::string *fontName = nullptr);

// Reads the working mesh in the file and writes it, converted, as the mesh named after the output.
bool ConvertMesh(const std::filesystem::path &workingMesh, const std::filesystem::path &output);

} // namespace ContentImport
