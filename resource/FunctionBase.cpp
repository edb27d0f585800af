/*
 * Calls and edits callback lists that may change while they are being called. Each CallAll keeps a
 * Walk on its stack, linked through gpWalks, and Unlink and DeleteAll adjust those walks before
 * they free anything.
 */
#include "resource/FunctionBase.h"

namespace {

// The walks over callback lists under way, innermost first, so that removing a callback during a
// walk moves the walk past it.
struct Walk {
    LinkedList<FunctionBase> *mpList;
    FunctionBase *mpNext;
    Walk *mpOuter;
};
Walk *gpWalks = nullptr;

class WalkScope {
public:
    explicit WalkScope(LinkedList<FunctionBase> &list) : mWalk{&list, list.mpHead, gpWalks} {
        gpWalks = &mWalk;
    }
    ~WalkScope() { gpWalks = mWalk.mpOuter; }
    WalkScope(const WalkScope &) = delete;
    WalkScope &operator=(const WalkScope &) = delete;

    Walk mWalk;
};

} // namespace

FunctionBase::~FunctionBase() = default;

void FunctionBase::Unlink(LinkedList<FunctionBase> &list, FunctionBase *callback) {
    if (!callback)
        return;
    // With A, B, C in the list and A running, mpNext is B; if A unlinks B, it becomes C. This must
    // come before the delete, while callback->mpNext can still be read.
    for (Walk *walk = gpWalks; walk; walk = walk->mpOuter)
        if (walk->mpNext == callback)
            walk->mpNext = callback->mpNext;
    list.Remove(callback);
    delete callback;
}

void FunctionBase::DeleteAll(LinkedList<FunctionBase> &list) {
    // Walks over this list end once their running callback returns.
    for (Walk *walk = gpWalks; walk; walk = walk->mpOuter)
        if (walk->mpList == &list)
            walk->mpNext = nullptr;
    while (FunctionBase *callback = list.RemoveHead())
        delete callback;
}

void FunctionBase::CallAll(LinkedList<FunctionBase> &list, void *data, MetaClassDescription *dataClass) {
    WalkScope scope(list);
    while (FunctionBase *callback = scope.mWalk.mpNext) {
        // Stepped on before the call, since the callback may delete itself and must not be touched
        // afterwards.
        scope.mWalk.mpNext = callback->mpNext;
        callback->Call(data, dataClass);
    }
}

FunctionBase *FunctionBase::Find(const LinkedList<FunctionBase> &list, const ID &id) {
    for (FunctionBase *callback = list.mpHead; callback; callback = callback->mpNext)
        if (callback->GetID() == id)
            return callback;
    return nullptr;
}
