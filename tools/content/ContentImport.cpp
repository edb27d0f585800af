#include "tools/content/ContentImport.h"

#include <cstdio>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "render/D3DMesh.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "render/WorkingMesh.h"

namespace ContentImport {

namespace {

// Reads or writes the object as the whole body of a meta stream; false when the stream failed.
template <class T> bool SerializeContent(const std::filesystem::path &path, T &object, MetaStream::Mode mode) {
    MetaStream stream;
    if (!stream.Open(String(path.string().c_str()), mode))
        return false;
    PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    const bool failed = stream.HasFailed();
    return stream.Close() && !failed;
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
    if (error || !std::filesystem::is_regular_file(source, error)) {
        std::fprintf(stderr, "cannot read the image \"%s\"\n", image.string().c_str());
        return false;
    }
    // The import reads the image by its bare name from its own folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(source.parent_path());
    D3DTexture texture;
    const std::string name = target.filename().string();
    texture.mName = name.c_str();
    bool ok = texture.Import(source.filename().string().c_str(), true, false);
    std::filesystem::current_path(previous);
    ok = ok && SerializeContent(target, texture, MetaStream::eMode_Write);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", name.c_str());
    texture.ReleaseTexture();
    return ok;
}

bool ConvertMesh(const std::filesystem::path &workingMesh, const std::filesystem::path &output) {
    WorkingMesh read;
    if (!SerializeContent(workingMesh, read, MetaStream::eMode_Read)) {
        std::fprintf(stderr, "cannot read the working mesh \"%s\"\n", workingMesh.string().c_str());
        return false;
    }
    D3DMesh mesh;
    mesh.mName = output.filename().string().c_str();
    mesh.ConvertFromWorkingMesh(read, false, 0.01f, 0.0f);
    const bool written = SerializeContent(output, mesh, MetaStream::eMode_Write);
    std::printf("%s %s\n", written ? "wrote" : "could not write", output.filename().string().c_str());
    return written;
}

} // namespace ContentImport
