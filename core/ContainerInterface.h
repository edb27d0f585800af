#pragma once
// The one interface through which reflection, the editor hooks and the container script functions
// reach any engine container's elements by position, as untyped addresses. It is always a
// container's first base, so a container's address is its interface's address. A container is
// destroyed through its own type, never through this interface.
#include <cstdint>

#include "core/HeldForScripts.h"
#include "core/String.h"

class MetaClassDescription;
class MetaMemberDescription;

class ContainerInterface {
public:
    // Element type (for a keyed container, the value type).
    virtual MetaClassDescription *GetContainerDataClassDescription() const = 0;
    virtual int32_t GetNumElements() const = 0;
    virtual String GetElementName(int32_t index) const = 0;
    // Null for a position that does not exist.
    virtual void *GetElement(int32_t index) = 0;
    virtual bool IsKeyed() const { return false; }
    virtual MetaClassDescription *GetContainerKeyClassDescription() const { return nullptr; }
    // Nothing for a position that does not exist.
    virtual void RemoveElement(int32_t index) = 0;
    // Adds a copy of *value (a default element when value is null). Arrays insert at index (the
    // count appends), Set inserts in order, Map stores under *key. valueClass is not read.
    virtual void AddElement(int32_t index, const void *key, const void *value, MetaClassDescription *valueClass) = 0;

    // "Element: %d", the name of a position in a container without keys.
    static String FormatElementName(int32_t index);

    // The class description of T as reflection builds it; none while T is not reflected. A class
    // that registers itself is asked directly, so its description never depends on who asked first.
    template <typename T> static MetaClassDescription *ClassDescriptionOf() {
        if (MetaClassDescription * (*getter)() = sClassDescriptionGetter<T>)
            return getter();
        if constexpr (requires { T::InternalGetMetaClassDescription(); })
            return T::InternalGetMetaClassDescription();
        else
            return nullptr;
    }
    // Reflection, which sits above core, hands over the getter of each type it describes.
    template <typename T>
    static void SetClassDescriptionGetter(MetaClassDescription *(*getter)()) {
        sClassDescriptionGetter<T> = getter;
    }
    // The text of an object through its class's ToString operation; left empty when the class
    // has none.
    static void ObjectToString(const void *object, MetaClassDescription *objectClass, String &text);
    // The reflection layer's ToString dispatch, which it installs when it starts (core sits below it).
    using ToStringFunction = void (*)(const void *object, MetaClassDescription *objectClass, String &text);
    static inline ToStringFunction sToString = nullptr;

    // The meta operations by which a script locks and unlocks a container: nothing to do.
    static void MetaOperation_ScriptLock(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ScriptUnlock(void *pObj, const MetaClassDescription *pClass,
                                           const MetaMemberDescription *pMember, void *pArgs);

    // The elements scripts added through this interface, charged to the scripts' memory limit
    // until they are removed through it or the container goes. Never serialised; a copy holds none.
    HeldForScripts::Holding mHeldForScripts;

protected:
    ContainerInterface() = default;
    ContainerInterface(const ContainerInterface &) = default;
    ContainerInterface &operator=(const ContainerInterface &) = default;
    ~ContainerInterface() = default;

private:
    template <typename T>
    static inline MetaClassDescription *(*sClassDescriptionGetter)() = nullptr;
};
