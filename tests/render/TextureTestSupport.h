#pragma once
// What the texture, font and text-layout tests share: a headless Direct3D device installed as the
// render device's, the test program's name table and serializers, a console whose lines the tests
// read, a scratch folder, member lists, and helpers to fill and read A8R8G8B8 textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaMemberDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "meta/PerformMetaOperation.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WindowlessDevice.h"

class TextureFixture : public ::testing::Test {
protected:
    // The table is on before a derived fixture's members (caches) describe their classes.
    TextureFixture() {
        NameTable::SetFileName(OwnNameTable());
        NameTable::Enable();
    }
    void SetUp() override {
        RegisterIntrinsicSerializers();
        device = new Tovik::IDirect3DDeviceImp;
        ASSERT_EQ(ResetWindowless(*device), 0);
        RenderDevice::mpDevice = device;
    }
    void TearDown() override {
        RenderDevice::mpDevice = nullptr;
        device->Release();
        gpConsole = nullptr;
    }

    bool ConsoleSaid(const std::string &text) const {
        const std::vector<std::string> lines = console.Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string &line) { return line.find(text) != std::string::npos; });
    }

    template <class T> bool Write(const std::string &name, T &object) {
        MetaStream stream;
        if (!stream.Open(String((folder.Path() / name).string().c_str()), MetaStream::eMode_Write))
            return false;
        PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        return stream.Close();
    }

    // Reads a resource the way its cache does; true when the stream did not fail.
    template <class T> bool Load(const std::string &name, T &object) {
        MetaStream stream;
        if (!stream.Open(String((folder.Path() / name).string().c_str()), MetaStream::eMode_Read))
            return false;
        PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        return !stream.HasFailed();
    }

    // An A8R8G8B8 texture of one level holding the words, row by row.
    static void Fill(D3DTexture &texture, int32_t width, int32_t height, const std::vector<uint32_t> &argb,
                     bool mipMapped = false) {
        ASSERT_TRUE(texture.Create(width, height, false, mipMapped));
        int32_t pitch = 0;
        uint8_t *bits = texture.Lock(pitch);
        ASSERT_NE(bits, nullptr);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(bits + static_cast<size_t>(y) * pitch, argb.data() + static_cast<size_t>(y) * width,
                        static_cast<size_t>(width) * 4);
        texture.Unlock();
    }

    // Level 0 as A8R8G8B8 words (decoded from whatever format the texture has).
    static std::vector<uint32_t> Texels(D3DTexture &texture) {
        int32_t width = 0, height = 0;
        texture.GetLevelSize(0, width, height);
        std::vector<uint32_t> words(static_cast<size_t>(width) * height);
        texture.ReadPixels(0, reinterpret_cast<uint8_t *>(words.data()), width, height);
        return words;
    }

    static std::vector<std::pair<std::string, std::string>> Members(const MetaClassDescription *description) {
        std::vector<std::pair<std::string, std::string>> members;
        for (const MetaMemberDescription *m = description->mpFirstMember; m; m = m->mpNextMember)
            members.emplace_back(m->mpName, m->GetMemberClassDescription()->mpTypeName);
        return members;
    }

    TestConsole console;
    ScratchFolder folder;
    Tovik::IDirect3DDeviceImp *device = nullptr;
};
