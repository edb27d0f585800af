#include "core/ContainerInterface.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "core/HeldForScripts.h"

String ContainerInterface::FormatElementName(int32_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "Element: %d", index);
    return String(text);
}

void ContainerInterface::ObjectToString(const void *object, MetaClassDescription *objectClass, String &text) {
    // A class without a description, or a program without reflection, has no ToString: the text stays empty.
    if (object && objectClass && sToString)
        sToString(object, objectClass, text);
}

// ---- The elements scripts added ----

// An array's charges by position (a position past the end of mSlots holds none; a zero is an
// element of the owner's), a set's by element address; the holding carries their sum.
class ContainerInterface::HeldElements {
public:
    HeldForScripts::Holding mHolding;
    std::vector<size_t> mSlots;
    std::unordered_map<const void *, size_t> mNodes;

    void Release(size_t bytes) { mHolding.Drop(bytes); }
    void DropFrom(size_t position) {
        if (position >= mSlots.size())
            return;
        size_t bytes = 0;
        for (size_t i = position; i < mSlots.size(); ++i)
            bytes += mSlots[i];
        Release(bytes);
        mSlots.resize(position);
    }
    // The slots end with the last element of a script's, so that an array's owner elements past it cost nothing.
    void TrimSlots() {
        while (!mSlots.empty() && mSlots.back() == 0)
            mSlots.pop_back();
    }
};

ContainerInterface::HeldElements &ContainerInterface::Held() {
    if (!mpHeldElements)
        mpHeldElements = new HeldElements;
    return *mpHeldElements;
}

size_t ContainerInterface::HeldForScriptsBytes() const {
    return mpHeldElements ? mpHeldElements->mHolding.Bytes() : 0;
}

void ContainerInterface::HoldAt(int32_t position, size_t bytes) {
    if (position < 0 || bytes == 0)
        return;
    HeldElements &held = Held();
    const auto at = static_cast<size_t>(position);
    if (at >= held.mSlots.size())
        held.mSlots.resize(at + 1, 0);
    held.mSlots[at] += bytes;
    held.mHolding.Add(bytes);
}

void ContainerInterface::ShiftHeld(int32_t position, int32_t count) {
    HeldElements &held = *mpHeldElements;
    held.DropFrom(static_cast<size_t>(count > 0 ? count : 0));
    if (position >= 0 && static_cast<size_t>(position) < held.mSlots.size())
        held.mSlots.insert(held.mSlots.begin() + position, 0);
    DeleteHeldWhenEmpty();
}

void ContainerInterface::DropHeldAt(int32_t position, int32_t count) {
    HeldElements &held = *mpHeldElements;
    held.DropFrom(static_cast<size_t>(count > 0 ? count : 0));
    if (position >= 0 && static_cast<size_t>(position) < held.mSlots.size()) {
        held.Release(held.mSlots[position]);
        held.mSlots.erase(held.mSlots.begin() + position);
        held.TrimSlots();
    }
    DeleteHeldWhenEmpty();
}

void ContainerInterface::DropHeldFrom(int32_t position) {
    HeldElements &held = *mpHeldElements;
    held.DropFrom(static_cast<size_t>(position > 0 ? position : 0));
    held.TrimSlots();
    DeleteHeldWhenEmpty();
}

void ContainerInterface::HoldNode(const void *element, size_t bytes) {
    if (!element || bytes == 0)
        return;
    HeldElements &held = Held();
    held.mNodes[element] += bytes;
    held.mHolding.Add(bytes);
}

void ContainerInterface::DropHeldNode(const void *element) {
    HeldElements &held = *mpHeldElements;
    const auto it = held.mNodes.find(element);
    if (it == held.mNodes.end())
        return;
    held.Release(it->second);
    held.mNodes.erase(it);
    DeleteHeldWhenEmpty();
}

void ContainerInterface::DeleteHeld() {
    delete mpHeldElements;
    mpHeldElements = nullptr;
}

void ContainerInterface::DeleteHeldWhenEmpty() {
    if (mpHeldElements && mpHeldElements->mHolding.Bytes() == 0)
        DeleteHeld();
}
