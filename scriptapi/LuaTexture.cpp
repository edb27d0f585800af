// The category "LuaTexture": script functions that switch a texture's filtering and mip-mapping
// (seen the next time a mesh draws with it), export a texture as a DDS file and import it again
// from the image it was made from.
#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "render/D3DTexture.h"
#include "resource/CachedObjInterface.h"
#include "resource/Handle.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "scriptapi/LuaArguments.h"

LUA_SCRIPT_FUNCTION(LuaTexture, TextureSetMipMapping, "nil TextureSetMipMapping(texture,onOff)",
                    "Set the texture to use mip-mapping or not");
LUA_SCRIPT_FUNCTION(LuaTexture, TextureSetFiltering, "nil TextureSetFiltering(texture,onOff)",
                    "Set the texture to use mip-mapping or not");
LUA_SCRIPT_FUNCTION(LuaTexture, TextureExport, "nil TextureExport(texture)", "");
LUA_SCRIPT_FUNCTION(LuaTexture, TextureReimport, "d_bool TextureReimport(texture)", "");

namespace {

// Where the texture artwork lived when the import path no longer leads to it.
constexpr const char *kReimportFallbackFolder = "C:\\Quorvane\\ArtData\\UI\\Kyv\\";

// The two switches: a flag of the texture, when it is at hand.
template <d_bool D3DTexture::*Flag> int SetTextureFlag(lua_State *L, const LuaFunctionRegObject &reg) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(2))
        return 0;
    const Handle<D3DTexture> texture = ScriptManager::GetResourceHandle<D3DTexture>(L, 1);
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (D3DTexture *loaded = texture.GetObject())
        loaded->*Flag = d_bool(on);
    return frame.Return(0);
}

// Imports the image into a texture of its own and, only when that worked, gives its image to the
// texture; a failed import leaves the texture and its import name as they were.
bool ImportInPlace(D3DTexture &texture, const String &path) {
    D3DTexture fresh;
    // The import name comes from game data: it is read only from inside the game's folder.
    if (!fresh.ImportFromGameFolder(path.c_str(), false, false))
        return false;
    const String name = texture.mName;
    const d_bool mipMapped = texture.mbIsMipMapped;
    const d_bool filtered = texture.mbIsFiltered;
    texture = fresh;
    texture.mName = name;
    texture.mbIsMipMapped = mipMapped;
    texture.mbIsFiltered = filtered;
    return true;
}

} // namespace

static int luaTextureSetMipMapping(lua_State *L) {
    return SetTextureFlag<&D3DTexture::mbIsMipMapped>(L, sTextureSetMipMappingReg);
}

static int luaTextureSetFiltering(lua_State *L) {
    return SetTextureFlag<&D3DTexture::mbIsFiltered>(L, sTextureSetFilteringReg);
}

static int luaTextureExport(lua_State *L) {
    LuaCallFrame frame(L, sTextureExportReg);
    if (!frame.Expect(1))
        return 0;
    const Handle<D3DTexture> texture = ScriptManager::GetResourceHandle<D3DTexture>(L, 1);
    lua_settop(L, 0);
    D3DTexture *loaded = texture.GetObject();
    if (!loaded)
        return frame.Return(0);
    String name = texture.GetObjectName();
    String::SetExtension(name, "dds");
    // The export reports a texture without an image and a file it cannot write itself.
    if (LuaArguments::StaysInside(frame, name))
        loaded->Export(name.c_str());
    return frame.Return(0);
}

static int luaTextureReimport(lua_State *L) {
    LuaCallFrame frame(L, sTextureReimportReg);
    if (!frame.Expect(1))
        return 0;
    const Handle<D3DTexture> texture = ScriptManager::GetResourceHandle<D3DTexture>(L, 1);
    lua_settop(L, 0);
    bool imported = false;
    if (D3DTexture *loaded = texture.GetObject()) {
        const String importName = loaded->mImportName;
        imported = ImportInPlace(*loaded, importName) ||
                   ImportInPlace(*loaded, String(kReimportFallbackFolder) + String::GetFileName(importName));
        if (!imported)
            if (ConsoleBase *console = ScriptManager::Console(nullptr))
                *console << "Failed to re-import " << loaded->mImportName << "\n";
    }
    lua_pushboolean(L, imported);
    return frame.Return(1);
}
