#include "platform/GameShell/BasicHWNDImpOBJC.h"

#include "platform/Cocoa/Window.h"
#include "platform/GameShell/GameOpenGLView.h"

#include <new>

namespace {

std::atomic<BasicHWNDImpOBJC *> gCurrent{nullptr};

} // namespace

BasicHWNDImpOBJC *BasicHWNDImpOBJC::initWith(int32_t width, int32_t height, const char *title) {
    BasicHWNDImpOBJC *object = new (std::nothrow) BasicHWNDImpOBJC;
    if (!object)
        return nullptr;
    object->mWidth = width;
    object->mHeight = height;
    object->mName = title ? title : "";
    object->window = new (std::nothrow) Cocoa::Window(width, height, object->mName);
    object->theView = new (std::nothrow) GameOpenGLView(object->window);
    if (!object->window || !object->theView) {
        object->release();
        return nullptr;
    }
    // The window shows the game at the size asked for.
    object->now.mWide = width;
    object->now.mHigh = height;
    gCurrent = object;
    return object;
}

BasicHWNDImpOBJC::~BasicHWNDImpOBJC() {
    close();
}

void BasicHWNDImpOBJC::startTemporaryWindowedMode() {
    if (stateUsed == 3)
        return;
    for (int32_t i = stateUsed; i > 0; --i)
        stateStack[i] = stateStack[i - 1];
    stateStack[0] = now;
    ++stateUsed;
}

void BasicHWNDImpOBJC::doneTemporaryWindowedMode() {
    if (stateUsed == 0)
        return;
    now = stateStack[0];
    --stateUsed;
    for (int32_t i = 0; i < stateUsed; ++i)
        stateStack[i] = stateStack[i + 1];
}

void BasicHWNDImpOBJC::close() {
    delete theView;
    theView = nullptr;
    delete window;
    window = nullptr;
    BasicHWNDImpOBJC *self = this;
    gCurrent.compare_exchange_strong(self, nullptr);
}

void BasicHWNDImpOBJC::release() {
    if (--mReferences == 0)
        delete this;
}

BasicHWNDImpOBJC *GetGameWindowObject() {
    return gCurrent.load();
}

Cocoa::Window *GetGameNSWindow() {
    BasicHWNDImpOBJC *object = gCurrent.load();
    return object ? object->window : nullptr;
}

void GetDisplaySize(int32_t &width, int32_t &height) {
    BasicHWNDImpOBJC *object = gCurrent.load();
    if (!object)
        return;
    width = object->now.mWide;
    height = object->now.mHigh;
}

void HideOtherWindows() {}

void RestoreOtherWindows() {
    if (Cocoa::Window *window = GetGameNSWindow())
        window->OrderFront();
}
