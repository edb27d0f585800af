#include "tools/content/ContentImport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Shared/DirectXCompat/dx8/D3DTextureTypes.h"
#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "meta/MetaStream.h"
#include "platform/ImageImport/ImageImporter.h"
#include "render/D3DMesh.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "render/WorkingMesh.h"
#include "tools/content/ContentMessage.h"
#include "tools/content/ContentStream.h"
#include "tools/content/StagedOutput.h"

namespace ContentImport {

namespace {

// The kind of image the first bytes announce, for a refusal; null for none that announces itself.
const char *ImageKindOf(const std::vector<uint8_t> &bytes) {
    auto startsWith = [&](const char *magic, size_t length) {
        return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
    };
    if (startsWith("\x89PNG", 4))
        return "PNG";
    if (startsWith("\xFF\xD8\xFF", 3))
        return "JPEG";
    if (startsWith("BM", 2))
        return "BMP";
    if (startsWith("GIF8", 4))
        return "GIF";
    return nullptr;
}

// The largest side of an image made into a texture: the largest the engine's texture reader makes.
constexpr int64_t kLargestTextureSide = kMaxTextureSide;

// The size that the header of a PNG, BMP or DDS file states, whether or not the file holds its
// pixels; false for other kinds and for headers too short to say.
bool StatedImageSize(const std::vector<uint8_t> &bytes, int64_t &width, int64_t &height) {
    const auto big32 = [&](size_t at) {
        return int64_t{bytes[at]} << 24 | int64_t{bytes[at + 1]} << 16 | int64_t{bytes[at + 2]} << 8 |
               bytes[at + 3];
    };
    const auto little32 = [&](size_t at) {
        return static_cast<int32_t>(uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                                    uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24);
    };
    if (bytes.size() >= 24 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0) {
        width = big32(16);
        height = big32(20);
    } else if (bytes.size() >= 26 && std::memcmp(bytes.data(), "BM", 2) == 0) {
        // A negative height is an image stored from the top.
        width = std::abs(int64_t{little32(18)});
        height = std::abs(int64_t{little32(22)});
    } else if (bytes.size() >= 20 && std::memcmp(bytes.data(), "DDS ", 4) == 0) {
        height = static_cast<uint32_t>(little32(12));
        width = static_cast<uint32_t>(little32(16));
    } else {
        return false;
    }
    return true;
}

bool RefuseOversizeImage(const std::filesystem::path &image, int64_t width, int64_t height) {
    return ContentMessage::Refuse(
        image, "is %lld x %lld pixels: textures are made of images up to %lld pixels a side",
        static_cast<long long>(width), static_cast<long long>(height),
        static_cast<long long>(kLargestTextureSide));
}

// Whether the import can take the image: a DDS file goes to the engine's own reader, any other must
// be an image the decoder reads whole; either no larger than a texture is made. False, having said
// why, when it is not.
bool CheckImage(const std::filesystem::path &image) {
    std::ifstream in(image, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int64_t statedWidth = 0, statedHeight = 0;
    if (StatedImageSize(bytes, statedWidth, statedHeight) &&
        (statedWidth > kLargestTextureSide || statedHeight > kLargestTextureSide))
        return RefuseOversizeImage(image, statedWidth, statedHeight);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0)
        return true;
    int32_t width = 0, height = 0;
    if (ImageImport::ReadImageSize(bytes.data(), bytes.size(), width, height))
        return (width <= kLargestTextureSide && height <= kLargestTextureSide) ||
               RefuseOversizeImage(image, width, height);
    if (const char *kind = ImageKindOf(bytes))
        return ContentMessage::Refuse(image, "is a damaged or cut %s image: its pixels cannot be read", kind);
    if (bytes.empty())
        return ContentMessage::Refuse(image, "is empty");
    return ContentMessage::Refuse(image,
                                  "is not an image of a kind the import reads (PNG, JPEG, TGA, BMP or DDS)");
}

// Why the working mesh did not read, in words: no meta stream, one of another class, or a damaged one.
bool RefuseWorkingMesh(const std::filesystem::path &workingMesh) {
    std::ifstream in(workingMesh, std::ios::binary);
    char magic[4] = {};
    in.read(magic, sizeof magic);
    if (in.gcount() < 4 || (std::memcmp(magic, "NIBM", 4) != 0 && std::memcmp(magic, "SEBM", 4) != 0))
        return ContentMessage::Refuse(workingMesh,
                                      "is not a working mesh (it is no meta stream, which a working "
                                      "mesh's writer makes)");
    const std::string reason = ContentMessage::LastEngineError();
    // The header names the stream's classes, its own first.
    const char *kWorkingMesh = MetaClassDescription_Typed<WorkingMesh>::GetMetaClassDescription()->mpTypeName;
    std::string first;
    bool hasWorkingMesh = false;
    {
        MetaStream stream;
        if (stream.Open(String(workingMesh.string().c_str()), MetaStream::eMode_Read)) {
            for (int32_t i = 0; i < stream.mVersionInfo.mSize; ++i) {
                const String &name = stream.mVersionInfo.mpStorage[i].mTypeName;
                if (i == 0)
                    first = name.c_str();
                hasWorkingMesh = hasWorkingMesh || name == kWorkingMesh;
            }
            stream.Close();
        }
    }
    if (!first.empty() && !hasWorkingMesh)
        return ContentMessage::Refuse(workingMesh, "holds a \"%s\", not a working mesh", first.c_str());
    if (reason.empty())
        return ContentMessage::Refuse(workingMesh, "is a damaged working mesh");
    return ContentMessage::Refuse(workingMesh, "is a damaged working mesh (%s)", reason.c_str());
}

} // namespace

ContentDevice::ContentDevice(uint32_t side) : mDevice(new Tovik::IDirect3DDeviceImp) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = side;
    parameters.BackBufferHeight = side;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = 1;
    mDevice->Reset(&parameters);
    RenderDevice::mpDevice = mDevice;
}

ContentDevice::~ContentDevice() {
    RenderDevice::mpDevice = nullptr;
    mDevice->Release();
}

bool ImportTexture(const std::filesystem::path &image, const std::filesystem::path &output) {
    std::error_code error;
    const std::filesystem::path source = std::filesystem::absolute(image, error);
    const std::filesystem::path target = std::filesystem::absolute(output, error);
    if (!ContentMessage::CheckReadable(image) || !CheckImage(image))
        return false;
    // The import reads the image by its bare name from its own folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(source.parent_path());
    D3DTexture texture;
    const std::string name = target.filename().string();
    texture.mName = name.c_str();
    const bool imported = texture.Import(source.filename().string().c_str(), true, false);
    std::filesystem::current_path(previous);
    // Written under a name of its own, read back as the game reads it, and only then put in place.
    StagedOutput staged(target);
    bool ok =
        imported || ContentMessage::Refuse(
                        image, "was not imported: the engine's import refused it (see the lines above)");
    ok = ok && ContentStream::Write(staged, texture);
    texture.ReleaseTexture();
    if (ok) {
        // Read back with no device, as a headless game reads it: the image is checked whole, as the
        // device's reader would take it, without a second texture and its mip chain.
        Windows::IDirect3DDevice8 *const device = RenderDevice::mpDevice;
        RenderDevice::mpDevice = nullptr;
        ok = ContentStream::ReadBack<D3DTexture>(staged, image, "a texture");
        RenderDevice::mpDevice = device;
    }
    ok = ok && ContentStream::Place(staged);
    if (ok)
        std::printf("wrote %s\n", name.c_str());
    return ok;
}

bool ConvertMesh(const std::filesystem::path &workingMesh, const std::filesystem::path &output) {
    if (!ContentMessage::CheckReadable(workingMesh))
        return false;
    WorkingMesh read;
    if (!ContentStream::Serialize(workingMesh, read, MetaStream::eMode_Read))
        return RefuseWorkingMesh(workingMesh);
    D3DMesh mesh;
    mesh.mName = output.filename().string().c_str();
    mesh.ConvertFromWorkingMesh(read, false, 0.01f, 0.0f);
    StagedOutput staged(output);
    if (!ContentStream::WriteChecked(staged, mesh, workingMesh, "a mesh") || !ContentStream::Place(staged))
        return false;
    std::printf("wrote %s\n", output.filename().string().c_str());
    return true;
}

} // namespace ContentImport
