#include "script/Periodic.h"

namespace {

constinit LinkedList<Periodic> gPeriodicList;
// The object the walk visits next; a destructor that removes it moves the walk on.
constinit Periodic *gpWalkNext = nullptr;

} // namespace

LinkedList<Periodic> &Periodic::List() {
    return gPeriodicList;
}

Periodic::Periodic() {
    gPeriodicList.AddHead(this);
}

Periodic::~Periodic() {
    if (gpWalkNext == this)
        gpWalkNext = mpNext;
    gPeriodicList.Remove(this);
}

void Periodic::UpdateAll() {
    for (Periodic *object = gPeriodicList.mpHead; object; object = gpWalkNext) {
        gpWalkNext = object->mpNext;
        object->Update();
    }
    gpWalkNext = nullptr;
}
