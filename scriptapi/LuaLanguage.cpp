// The category "LuaLanguage": the script function that writes a new, empty language database into
// the home directory's language folder.
#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "dialog/LanguageDatabase.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/ObjCacheMgr.h"
#include "resource/FileSysBase.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "scriptapi/LuaArguments.h"

LUA_SCRIPT_FUNCTION(LuaLanguage, LanguageCreateDatabase, "d_bool LanguageCreateDatabase(newDatabaseName)",
                    "Creates a new language database file that is empty");

static int luaLanguageCreateDatabase(lua_State *L) {
    LuaCallFrame frame(L, sLanguageCreateDatabaseReg);
    if (!frame.Expect(1))
        return 0;
    String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    String::SetExtension(name, "langdb");
    // A script writes only below the home directory.
    if (!gpFileSys || !LuaArguments::StaysInside(frame, name)) {
        lua_pushboolean(L, false);
        return frame.Return(1);
    }
    // A file of that name counts even when it cannot be read, so that it is never overwritten; a
    // database the cache holds counts too.
    ObjCacheMgr *caches = ObjCacheMgr::Instance();
    const Ptr<CachedObjInterface> cached = caches ? caches->FindCachedObject(name) : nullptr;
    if (gpFileSys->FileExists(name) || (cached && cached->GetHandleObjectPointer())) {
        if (ConsoleBase *console = frame.Error())
            *console << "LanguageDatabase \"" << name << "\" already exists!\n";
        lua_pushboolean(L, false);
        return frame.Return(1);
    }
    LanguageDatabase database;
    MetaStream stream;
    gpFileSys->ChangeDirectory(".\\Language\\");
    bool written = stream.Open(gpFileSys->GetHomeDirectory() + "Language\\" + name, MetaStream::eMode_Write);
    if (written) {
        PerformMetaOperation(&database, MetaClassDescription_Typed<LanguageDatabase>::GetMetaClassDescription(),
                             nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        written = !stream.HasFailed() && stream.Close();
    }
    if (!written)
        if (ConsoleBase *console = frame.Error())
            *console << "LanguageDatabase \"" << name << "\" could not be written!\n";
    lua_pushboolean(L, written);
    return frame.Return(1);
}
