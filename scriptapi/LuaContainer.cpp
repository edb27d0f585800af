// The category "LuaContainer": script functions over any engine container through its reflection
// interface: count, read by position, append and remove. The container changes where it lives; its
// owner is not told.
#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "core/ContainerInterface.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/CachedObjInterface.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "script/ScriptObject.h"
#include "scriptapi/LuaArguments.h"

LUA_SCRIPT_FUNCTION(LuaContainer, ContainerGetNumElements, "int ContainerGetNumElements(container)",
                    "Get the number of elements in the container.");
LUA_SCRIPT_FUNCTION(LuaContainer, ContainerGetElement, "obj ContainerGetElement(container,_index)",
                    "Get the item in the container");
LUA_SCRIPT_FUNCTION(LuaContainer, ContainerInsertElement, "nil ContainerInsertElement(container,element)",
                    "Insert an item at the end of the container");
LUA_SCRIPT_FUNCTION(LuaContainer, ContainerRemoveElement, "nil ContainerRemoveElement(container,index)",
                    "Remove the item at index from the container");

namespace {

MetaClassDescription *ContainerClass() {
    return MetaClassDescription_Typed<ContainerInterface>::GetMetaClassDescription();
}

// The container a script object stands for: a container handed to Lua, or a resource whose object
// is a container (loaded on demand); none for anything else.
ContainerInterface *ReadContainer(lua_State *L, int index) {
    ScriptObject *object = ScriptManager::GetScriptObject(L, index);
    if (!object || !object->mpObject)
        return nullptr;
    if (object->mpClass == ContainerClass())
        return static_cast<ContainerInterface *>(object->mpObject);
    if (object->mpClass != CachedObjInterface::InternalGetMetaClassDescription())
        return nullptr;
    auto *record = static_cast<CachedObjInterface *>(object->mpObject);
    MetaClassDescription *resourceClass = record->GetClassDescription();
    if (!resourceClass || !(resourceClass->mFlags & MetaClassDescription::kContainer))
        return nullptr;
    void *resource = record->GetHandleObjectPointer();
    return resource ? static_cast<ContainerInterface *>(resourceClass->CastToBase(resource, ContainerClass()))
                    : nullptr;
}

bool IsStringClass(const MetaClassDescription *elementClass) {
    return elementClass == MetaClassDescription_Typed<String>::GetMetaClassDescription();
}

// What an element of the class holds: the element, for a text its characters, and what the
// container keeps beside it.
size_t ElementBytes(const MetaClassDescription *elementClass, const void *element) {
    size_t bytes = (elementClass ? elementClass->mClassSize : 0) + ContainerInterface::kHeldEntryBytes;
    if (element && IsStringClass(elementClass))
        bytes += static_cast<const String *>(element)->size();
    return bytes;
}

// Adds a copy of the element at the end, charged to the scripts' memory limit while the container
// keeps it (it gives the charge back itself, whichever way the element goes); false (nothing
// added) when the limit refuses it.
bool InsertHeld(lua_State *L, ContainerInterface &container, const void *element, MetaClassDescription *elementClass) {
    const size_t bytes = ElementBytes(elementClass, element);
    if (!ScriptMemory::MayHold(L, bytes))
        return false;
    container.AddHeldElement(container.GetNumElements(), element, bytes);
    return true;
}

} // namespace

static int luaContainerGetNumElements(lua_State *L) {
    LuaCallFrame frame(L, sContainerGetNumElementsReg);
    if (!frame.Expect(1))
        return 0;
    ContainerInterface *container = ReadContainer(L, 1);
    lua_settop(L, 0);
    lua_pushnumber(L, container ? static_cast<float>(container->GetNumElements()) : 0.0f);
    return frame.Return(1);
}

static int luaContainerGetElement(lua_State *L) {
    LuaCallFrame frame(L, sContainerGetElementReg);
    frame.Trace();
    ContainerInterface *container = ReadContainer(L, 1);
    const int32_t index = LuaArguments::ReadIndex(L, 2);
    lua_settop(L, 0);
    // Positions outside the container read as no element.
    void *element = container && index >= 0 && index < container->GetNumElements()
                        ? container->GetElement(index)
                        : nullptr;
    if (element)
        ScriptManager::PushValue(L, element, container->GetContainerDataClassDescription());
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaContainerInsertElement(lua_State *L) {
    {
        LuaCallFrame frame(L, sContainerInsertElementReg);
        if (!frame.Expect(2))
            return 0;
        ContainerInterface *container = ReadContainer(L, 1);
        if (!container) {
            lua_settop(L, 0);
            return frame.Return(0);
        }
        MetaClassDescription *elementClass = container->GetContainerDataClassDescription();
        ConsoleBase *plain = ScriptManager::Console(nullptr);
        const int type = lua_type(L, 2);
        bool held = true;
        if (container->IsKeyed()) {
            // A map needs a key for each value: nothing can be appended by position.
            if (ConsoleBase *console = frame.Error())
                *console << "Container has keys; an element cannot be inserted by position.\n";
        } else if (type == LUA_TSTRING || type == LUA_TNUMBER) {
            if (IsStringClass(elementClass)) {
                const String text(lua_tostring(L, 2));
                held = InsertHeld(L, *container, &text, elementClass);
            } else if (plain) {
                *plain << "luaContainerInsertElement"
                       << ": Element is string, but type mismatch\n";
            }
        } else if (type == LUA_TTABLE) {
            if (ScriptObject *object = LuaArguments::FindScriptObject(L, 2)) {
                if (object->mpObject && object->mpClass == elementClass)
                    held = InsertHeld(L, *container, object->mpObject, elementClass);
                else if (plain)
                    *plain << "luaContainerInsertElement"
                           << ": Type mismatch\n";
            } else if (elementClass == MetaClassDescription_Typed<Vector3>::GetMetaClassDescription()) {
                Vector3 value;
                ScriptManager::GetVector3(L, 2, value);
                held = InsertHeld(L, *container, &value, elementClass);
            } else if (plain) {
                *plain << "luaContainerInsertElement"
                       << ": Unimplemented LUA table types\n";
            }
        } else if (ConsoleBase *console = frame.Error()) {
            *console << "Type not implemented.";
        }
        if (held) {
            lua_settop(L, 0);
            return frame.Return(0);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaContainerRemoveElement(lua_State *L) {
    LuaCallFrame frame(L, sContainerRemoveElementReg);
    if (!frame.Expect(2))
        return 0;
    ContainerInterface *container = ReadContainer(L, 1);
    const int32_t index = LuaArguments::ReadIndex(L, 2);
    lua_settop(L, 0);
    if (container && index >= 0 && index < container->GetNumElements())
        container->RemoveElement(index);
    return frame.Return(0);
}
