// The category "LuaResource": script functions over the resource caches: load a resource and hand
// it to Lua, save it, reload it, create a new resource file, name it, and write or read a manifest
// of every resource the caches know so that a later run can load them ahead of time.
#include <lua.hpp>

#include <algorithm>

#include "core/ConsoleBase.h"
#include "core/Set.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheInterface.h"
#include "resource/ObjCacheMgr.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "scriptapi/LuaArguments.h"

// Lets Lua scripts work with cached resources by name. Load, Save and Revert find a cache record
// through Retrieve and act on it, and Load hands the record to Lua as a script object tagged with
// RecordClass, the tag ResourceGetName checks before it reads a name. Create bypasses the records:
// it builds a default object of the class chosen by the file extension and writes it straight to a
// stream. The manifest pair serializes a set of resource names and later feeds each one back
// through the load path. Arguments are read before the Lua stack is cleared, and results are
// pushed after.
LUA_SCRIPT_FUNCTION(
    LuaResource, Load, "resource Load(resName)",
    "Load a resource.\nresName can be the name of a resource or a handle to an already loaded resource");
LUA_SCRIPT_FUNCTION(LuaResource, Save, "d_bool Save(resName)", "Save the resource.");
LUA_SCRIPT_FUNCTION(LuaResource, Revert, "nil Revert(resName)",
                    "Revert the object to relect what is loaded on disk");
LUA_SCRIPT_FUNCTION(LuaResource, Create, "d_bool Create(resName)",
                    "Create a brand new resource.  Requires a complete path.");
LUA_SCRIPT_FUNCTION(LuaResource, ResourceGetName, "String ResourceGetName(res)",
                    "Get the name of this resource.");
LUA_SCRIPT_FUNCTION(LuaResource, ResourceSaveManifest, "nil ResourceSaveManifest(name)", "");
LUA_SCRIPT_FUNCTION(LuaResource, ResourceLoadManifest, "nil ResourceLoadManifest(name)", "");

namespace {

// Gives null for an empty name or when there is no cache manager, so callers need a single null
// test. The result is a plain pointer taken out of what RetrieveObject returns; the caller must
// not delete it.
CachedObjInterface *Retrieve(const String &name) {
    ObjCacheMgr *manager = ObjCacheMgr::Instance();
    return manager && !name.empty() ? manager->RetrieveObject(name).get() : nullptr;
}

// Loads the record's object and the resources it depends on; false when it cannot be loaded.
bool LoadWithDependents(CachedObjInterface *record) {
    // Accepts null, so the result of Retrieve can be passed in unchecked.
    if (!record || !record->Load())
        return false;
    // The dependants are loaded by an operation on the object itself, so this step needs both the
    // object and its class. If either is absent, or the operation fails, the answer is still true:
    // only the record's own Load decides it.
    if (void *object = record->GetObject())
        if (MetaClassDescription *objectClass = record->GetObjectClassDescription())
            PerformMetaOperation(object, objectClass, nullptr, MetaOp_LoadDependantResourcesID, nullptr,
                                 nullptr);
    return true;
}

// The class under which records are given to Lua. luaLoad tags with it and luaResourceGetName
// compares against it, so both must keep using the same description.
MetaClassDescription *RecordClass() {
    return CachedObjInterface::InternalGetMetaClassDescription();
}

} // namespace

static int luaLoad(lua_State *L) {
    LuaCallFrame frame(L, sLoadReg);
    if (!frame.Expect(1))
        return 0;
    const int type = lua_type(L, 1);
    // A table is taken as an already loaded resource: its script object is pushed back and no load
    // is run. A table with no script object behind it yields nil.
    if (type == LUA_TTABLE) {
        ScriptObject *object = ScriptManager::GetScriptObject(L, 1);
        lua_settop(L, 0);
        if (object)
            object->PushTable(L);
        else
            lua_pushnil(L);
        return frame.Return(1);
    }
    // Numbers pass along with strings because Lua converts between them, so Load(12) looks up the
    // name "12". Nil, booleans and other types yield nil without touching the cache.
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        lua_settop(L, 0);
        lua_pushnil(L);
        return frame.Return(1);
    }
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    CachedObjInterface *record = Retrieve(name);
    // A record that was found but failed to load gives nil, just like an unknown name, so the
    // script has one failure value to test.
    if (LoadWithDependents(record))
        ScriptManager::GetOrCreateScriptObject(record, RecordClass())->PushTable(L);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaSave(lua_State *L) {
    LuaCallFrame frame(L, sSaveReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    CachedObjInterface *record = Retrieve(name);
    // The short circuit makes an unknown name report false without attempting a save.
    lua_pushboolean(L, record && record->QuickSave());
    return frame.Return(1);
}

static int luaRevert(lua_State *L) {
    LuaCallFrame frame(L, sRevertReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    // An unknown name is ignored silently; the script gets no result either way.
    if (CachedObjInterface *record = Retrieve(name))
        record->Revert();
    return frame.Return(0);
}

static int luaCreate(lua_State *L) {
    LuaCallFrame frame(L, sCreateReg);
    if (!frame.Expect(1))
        return 0;
    String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    // Separators are unified before the name is split, checked or opened: "props/door.prop"
    // becomes "props\door.prop", which is also the spelling the console messages show.
    std::replace(name.begin(), name.end(), '/', '\\');
    const String fileName = String::GetFileName(name);

    bool created = false;
    // A refused path takes this empty branch, so nothing is looked up or written and the script
    // receives false.
    if (!LuaArguments::StaysInside(frame, name)) {
    } else if (gpFileSys && gpFileSys->FileExists(fileName)) {
        if (ConsoleBase *console = frame.Error())
            *console << "Resource \"" << name << "\" already exists!\n";
    } else if (ObjCacheMgr *manager = ObjCacheMgr::Instance()) {
        // The extension picks the cache, and the cache supplies the class to instantiate. An
        // extension without a cache leaves objectClass null, then object null, and the result
        // stays false.
        Ptr<ObjCacheInterface> cache = manager->FindCache(String::GetExtension(name).c_str());
        MetaClassDescription *objectClass = cache ? cache->GetClassDescription() : nullptr;
        void *object = objectClass ? objectClass->New() : nullptr;
        if (object) {
            MetaStream stream;
            if (stream.Open(name, MetaStream::eMode_Write)) {
                // The operation takes its argument as a non-const pointer, so it gets a copy of
                // the const fileName. The object is named before it is serialized, so that the
                // written data comes from the named object.
                String objectName = fileName;
                PerformMetaOperation(object, objectClass, nullptr, MetaOp_SetObjectNameID, nullptr,
                                     &objectName);
                PerformMetaOperation(object, objectClass, nullptr, MetaOp_Serialize,
                                     &Meta::MetaOperation_Serialize, &stream);
                // The file exists once the stream is closed; a failed close is no created resource.
                created = stream.Close();
                if (created)
                    if (ConsoleBase *console = ScriptManager::Console(nullptr))
                        *console << "Created: \"" << name << "\"\n";
            }
            // The object served only to produce the file and is not handed to a cache here. It
            // goes back to the class that made it, whether or not the stream opened.
            objectClass->Delete(object);
        }
    }
    lua_pushboolean(L, created);
    return frame.Return(1);
}

static int luaResourceGetName(lua_State *L) {
    LuaCallFrame frame(L, sResourceGetNameReg);
    if (!frame.Expect(1))
        return 0;
    ScriptObject *object = ScriptManager::GetScriptObject(L, 1);
    lua_settop(L, 0);
    // The class is compared before the cast because a script object can stand for other types, for
    // which the cast would read foreign memory. Anything but a record yields an empty string, not
    // nil.
    if (object && object->mpObject && object->mpClass == RecordClass())
        lua_pushstring(L, static_cast<CachedObjInterface *>(object->mpObject)->mObjectName.c_str());
    else
        lua_pushstring(L, "");
    return frame.Return(1);
}

static int luaResourceSaveManifest(lua_State *L) {
    LuaCallFrame frame(L, sResourceSaveManifestReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    ObjCacheMgr *manager = ObjCacheMgr::Instance();
    // The path is checked before the stream is opened for writing, since opening is the first step
    // that could touch a file.
    if (!manager || !LuaArguments::StaysInside(frame, name))
        return frame.Return(0);
    Set<String> names;
    manager->GetCachedObjectNames(names);
    // The loader makes the same reset before its own open, so a manifest name is opened under the
    // same conditions in both.
    if (gpFileSys)
        gpFileSys->ResetWorkingDirectory();
    MetaStream stream;
    if (stream.Open(name, MetaStream::eMode_Write)) {
        // The loader must read with this same set type, as the two calls define the manifest
        // format between them.
        PerformMetaOperation(&names, MetaClassDescription_Typed<Set<String>>::GetMetaClassDescription(),
                             nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        stream.Close();
    }
    return frame.Return(0);
}

static int luaResourceLoadManifest(lua_State *L) {
    LuaCallFrame frame(L, sResourceLoadManifestReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    if (gpFileSys)
        gpFileSys->ResetWorkingDirectory();
    Set<String> names;
    MetaStream stream;
    // A manifest that cannot be opened ends the call quietly, with no console message.
    if (!stream.Open(name, MetaStream::eMode_Read))
        return frame.Return(0);
    // The set's reader bounds its count by the bytes the stream holds; a damaged manifest loads nothing.
    PerformMetaOperation(&names, MetaClassDescription_Typed<Set<String>>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    // The failure state is taken before the stream is closed, and before any name is used, so a
    // partly read set never reaches the load loop.
    const bool damaged = stream.HasFailed();
    stream.Close();
    if (damaged) {
        if (ConsoleBase *console = frame.Error())
            *console << "Manifest \"" << name << "\" is damaged; nothing was loaded.\n";
        return frame.Return(0);
    }
    // Results are ignored on purpose of the loop: with three names of which the second cannot be
    // loaded, the first and third still are.
    for (const String &resource : names)
        LoadWithDependents(Retrieve(resource));
    return frame.Return(0);
}
