#pragma once
// The one interface through which reflection, the editor hooks and the container script functions
// reach any engine container's elements by position, as untyped addresses. It is always a
// container's first base, so a container's address is its interface's address. A container is
// destroyed through its own type, never through this interface.
#include <cstddef>
#include <cstdint>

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

    // Adds a copy of *value as AddElement does (a set keeps no second equal element), charged to
    // the scripts' memory limit by bytes for as long as the container keeps that element, however
    // it goes: removal through this interface or the container's own members, a shrink, a clear,
    // an assignment, the container's end. False when nothing was added (a map: no key).
    virtual bool AddHeldElement(int32_t index, const void *value, size_t bytes) = 0;
    // The bytes still charged for the elements scripts added.
    size_t HeldForScriptsBytes() const;
    // What the container and its record of script elements keep beside each such element (a
    // set's node and its entry in the record, or an array's slot there), charged with it.
    static constexpr size_t kHeldEntryBytes = 8 * sizeof(void *);

protected:
    ContainerInterface() = default;
    // A copy holds no element of a script's: the engine made it.
    ContainerInterface(const ContainerInterface &) {}
    // Every element of the target is replaced: their charges come back.
    ContainerInterface &operator=(const ContainerInterface &) {
        ReleaseHeld();
        return *this;
    }
    ~ContainerInterface() { ReleaseHeld(); }

    // What a container's members tell the record of script elements. Until a script adds an
    // element there is no record, and each costs one test. An array's elements are known by
    // position (count: the elements now held; positions past it, which code that writes mSize
    // itself dropped, went), a set's by address, since its nodes never move.
    void HoldAt(int32_t position, size_t bytes);
    void HeldInsertedAt(int32_t position, int32_t count) {
        if (mpHeldElements) [[unlikely]]
            ShiftHeld(position, count);
    }
    void HeldRemovedAt(int32_t position, int32_t count) {
        if (mpHeldElements) [[unlikely]]
            DropHeldAt(position, count);
    }
    void HeldRemovedFrom(int32_t position) {
        if (mpHeldElements) [[unlikely]]
            DropHeldFrom(position);
    }
    void HoldNode(const void *element, size_t bytes);
    void HeldNodeRemoved(const void *element) {
        if (mpHeldElements) [[unlikely]]
            DropHeldNode(element);
    }
    bool HoldsForScripts() const { return mpHeldElements != nullptr; }
    // Every element went (or the charges move with the elements to another container).
    void ReleaseHeld() {
        if (mpHeldElements) [[unlikely]]
            DeleteHeld();
    }
    void SwapHeld(ContainerInterface &other) {
        HeldElements *mine = mpHeldElements;
        mpHeldElements = other.mpHeldElements;
        other.mpHeldElements = mine;
    }

private:
    class HeldElements;
    HeldElements &Held();
    [[gnu::cold]] void ShiftHeld(int32_t position, int32_t count);
    [[gnu::cold]] void DropHeldAt(int32_t position, int32_t count);
    [[gnu::cold]] void DropHeldFrom(int32_t position);
    [[gnu::cold]] void DropHeldNode(const void *element);
    [[gnu::cold]] void DeleteHeld();
    // A record left with nothing charged goes, so that the container's members test nothing more.
    void DeleteHeldWhenEmpty();

    // Made at a script's first element; never serialised (it is no member reflection knows).
    HeldElements *mpHeldElements = nullptr;

    template <typename T>
    static inline MetaClassDescription *(*sClassDescriptionGetter)() = nullptr;
};
