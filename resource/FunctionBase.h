#pragma once
// The base of every callback kept in an engine callback list (property keys, property sets,
// playback controllers, console listeners). A callback is called with a value's address and its
// class; its identity is what keeps one registration per list and what removal matches.
#include <cstdint>
#include <cstring>

#include "core/LinkedList.h"
#include "core/ListNode.h"

class MetaClassDescription;

class FunctionBase : public ListNode<FunctionBase> {
public:
    // An exact identity: the function (a member-function pointer takes both words) and the bound
    // object.
    struct ID {
        uintptr_t mFunction[2] = {0, 0};
        const void *mpObject = nullptr;

        bool operator==(const ID &other) const {
            return mFunction[0] == other.mFunction[0] && mFunction[1] == other.mFunction[1] &&
                   mpObject == other.mpObject;
        }
    };

    explicit FunctionBase(int32_t kind) : mType(kind) {}
    virtual ~FunctionBase();
    FunctionBase(const FunctionBase &) = delete;
    FunctionBase &operator=(const FunctionBase &) = delete;

    // The bound object; null when there is none.
    virtual void *GetObject() const { return nullptr; }
    virtual ID GetID() const = 0;
    virtual MetaClassDescription *GetArgumentDescription() const = 0;
    virtual void Call(void *data, MetaClassDescription *dataClass) = 0;

    // Takes the callback out of the list and deletes it. A walk over the list that is calling its
    // callbacks right now goes on correctly past it.
    static void Unlink(LinkedList<FunctionBase> &list, FunctionBase *callback);
    // Deletes every callback of the list.
    static void DeleteAll(LinkedList<FunctionBase> &list);
    // Calls every callback of the list in order with the value; a callback may remove itself or
    // any other callback of the list meanwhile.
    static void CallAll(LinkedList<FunctionBase> &list, void *data, MetaClassDescription *dataClass);
    // The first callback of the list with the identity; null when there is none.
    static FunctionBase *Find(const LinkedList<FunctionBase> &list, const ID &id);

    // The identity bytes of any function or member-function pointer.
    template <class F> static ID MakeID(F function, const void *object) {
        static_assert(sizeof(F) <= sizeof(ID::mFunction), "function pointer too large");
        ID id;
        std::memcpy(id.mFunction, &function, sizeof(F));
        id.mpObject = object;
        return id;
    }

    int32_t mType;
};
