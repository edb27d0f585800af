// The category "LuaMesh": the vertex count of a mesh resource.
#include <lua.hpp>

#include "render/D3DMesh.h"
#include "resource/Handle.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"

LUA_SCRIPT_FUNCTION(LuaMesh, MeshGetVertCount, "int MeshGetVertCount(d3d_mesh)",
                    "Get the vert count for the given d3d mesh");

static int luaMeshGetVertCount(lua_State *L) {
    LuaCallFrame frame(L, sMeshGetVertCountReg);
    if (!frame.Expect(1))
        return 0;
    const Handle<D3DMesh> mesh = ScriptManager::GetResourceHandle<D3DMesh>(L, 1);
    lua_settop(L, 0);
    // The vertices of the position stream; a mesh without one, or no mesh, counts 0.
    const D3DMesh *loaded = mesh.GetObject();
    lua_pushnumber(L, loaded ? static_cast<float>(loaded->GetVertCount()) : 0.0f);
    return frame.Return(1);
}
