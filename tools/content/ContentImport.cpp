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

// The largest side of an image made into a texture: the largest the engine's texture reader makes.
constexpr int64_t kLargestTextureSide = kMaxTextureSide;

// The size that the header of a DDS file states, whether or not the file holds its pixels; false
// for other kinds and for headers too short to say.
bool StatedDdsSize(const std::vector<uint8_t> &bytes, int64_t &width, int64_t &height) {
    if (bytes.size() < 20 || std::memcmp(bytes.data(), "DDS ", 4) != 0)
        return false;
    const auto little32 = [&](size_t at) {
        return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
               uint32_t{bytes[at + 3]} << 24;
    };
    height = little32(12);
    width = little32(16);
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
    // The size a header states, whether or not the file holds the pixels: the import's own reading
    // of each format's header, the engine's DDS reader's of a DDS file.
    const ImageImport::ImageVerdict verdict = ImageImport::ExamineImage(bytes.data(), bytes.size());
    int64_t statedWidth = verdict.statedWidth, statedHeight = verdict.statedHeight;
    const bool dds = StatedDdsSize(bytes, statedWidth, statedHeight);
    if (statedWidth > kLargestTextureSide || statedHeight > kLargestTextureSide)
        return RefuseOversizeImage(image, statedWidth, statedHeight);
    if (dds)
        return true;
    if (verdict.fault == ImageImport::ImageFault::kNone)
        return (verdict.info.width <= kLargestTextureSide && verdict.info.height <= kLargestTextureSide) ||
               RefuseOversizeImage(image, verdict.info.width, verdict.info.height);
    if (bytes.empty())
        return ContentMessage::Refuse(image, "is empty");
    if (verdict.fault == ImageImport::ImageFault::kNotAnImage)
        return ContentMessage::Refuse(
            image, "is not an image of a kind the import reads (PNG, JPEG, TGA, BMP, GIF, PSD, PNM or DDS)");
    return ContentMessage::Refuse(image, "is %s", ImageImport::RefusalText(verdict).c_str());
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
