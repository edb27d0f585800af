/*
 * Keeps the current window object in an atomic pointer and takes it through its life: initWith
 * makes it with nothing on the display yet, the first successful resetToState adds the window and
 * its context, and close or the last release takes them down. Making and destroying the window is
 * handed to the main thread, while the context is made current on the calling thread. The free
 * functions at the end read the pointer without taking a reference, so their results are good only
 * while that object stays open.
 */
#include "platform/GameShell/BasicHWNDImpOBJC.h"

#include "platform/Cocoa/EventLoop.h"
#include "platform/Cocoa/OpenGLContext.h"
#include "platform/Cocoa/Window.h"
#include "platform/GameShell/GameOpenGLView.h"

#include <new>

namespace {

std::atomic<BasicHWNDImpOBJC *> gCurrent{nullptr};

// The window and its context are made and destroyed on the main thread, which owns the display.
struct Presentation {
    BasicHWNDImpOBJC *object;
    int32_t width;
    int32_t height;
};

void MakePresentation(void *data) {
    Presentation &request = *static_cast<Presentation *>(data);
    BasicHWNDImpOBJC &object = *request.object;
    object.window = new (std::nothrow) Cocoa::Window(request.width, request.height, object.mName);
    // A window that is not on screen gets no context, so context can be null while window is set;
    // users of context test it on its own.
    if (object.window && object.window->IsOnScreen())
        object.context = new (std::nothrow) Cocoa::OpenGLContext(*object.window);
}

void DestroyPresentation(void *data) {
    BasicHWNDImpOBJC &object = *static_cast<BasicHWNDImpOBJC *>(data);
    // The context was built on the window, so it goes first.
    delete object.context;
    object.context = nullptr;
    delete object.window;
    object.window = nullptr;
}

} // namespace

BasicHWNDImpOBJC *BasicHWNDImpOBJC::initWith(int32_t width, int32_t height, const char *title) {
    BasicHWNDImpOBJC *object = new (std::nothrow) BasicHWNDImpOBJC;
    if (!object)
        return nullptr;
    object->mWidth = width;
    object->mHeight = height;
    object->mName = title ? title : "";
    object->theView = new (std::nothrow) GameOpenGLView(nullptr);
    if (!object->theView) {
        // Drops the only reference, so the destructor runs; close copes with the members that are
        // still null.
        object->release();
        return nullptr;
    }
    // The window shows the game at the size asked for.
    object->now.mWide = width;
    object->now.mHigh = height;
    Cocoa::EventLoop::SetEventHandler(&GameOpenGLView::dispatchEvent);
    gCurrent = object;
    return object;
}

BasicHWNDImpOBJC::~BasicHWNDImpOBJC() {
    close();
}

bool BasicHWNDImpOBJC::resetToState(const ScreenState &state) {
    if (state.mWide <= 0 || state.mHigh <= 0)
        return false;
    if (!window) {
        // The request lives on this stack and window is tested right after the call, so this
        // relies on PerformOnMainThread returning only once the function has run.
        Presentation request{this, state.mWide, state.mHigh};
        Cocoa::EventLoop::PerformOnMainThread(&MakePresentation, &request);
        if (!window)
            return false;
        if (theView)
            theView->viewDidMoveToWindow(window);
    }
    // Reached only with a window, so a failed reset keeps the earlier state and a later call tries
    // again.
    now = state;
    if (context && context->MakeCurrent()) {
        context->Clear(0.0f, 0.0f, 0.0f, 1.0f, true, 1.0f);
        context->FlushBuffer();
    }
    return true;
}

void BasicHWNDImpOBJC::openOnAdapter(uint32_t, float width, float height, int32_t, bool, uint32_t, bool,
                                     int32_t) {
    ScreenState state;
    state.mFullscreen = false;
    state.mWide = static_cast<int32_t>(width);
    state.mHigh = static_cast<int32_t>(height);
    resetToState(state);
}

void BasicHWNDImpOBJC::present() {
    if (context)
        context->FlushBuffer();
}

// The newest state sits at index 0. Saving A and then B gives B, A; the next return restores B and
// moves A back to the front. With three saved, a further call changes nothing.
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
    // The exchange clears the pointer only if it still names this object, so closing an older
    // object leaves a newer one current. It overwrites self on a mismatch, hence the local copy.
    BasicHWNDImpOBJC *self = this;
    gCurrent.compare_exchange_strong(self, nullptr);
    // The drawable goes with the window: no thread may keep drawing into it.
    if (context)
        Cocoa::OpenGLContext::ClearCurrent();
    // The pointers are null afterwards, so the destructor can call close again after an explicit
    // one.
    if (context || window)
        Cocoa::EventLoop::PerformOnMainThread(&DestroyPresentation, this);
    delete theView;
    theView = nullptr;
}

void BasicHWNDImpOBJC::release() {
    if (--mReferences == 0)
        delete this;
}

BasicHWNDImpOBJC *GetGameWindowObject() {
    return gCurrent.load();
}

Cocoa::Window *GetGameNSWindow() {
    // Loaded once, so the test and the use see the same object.
    BasicHWNDImpOBJC *object = gCurrent.load();
    return object ? object->window : nullptr;
}

Cocoa::OpenGLContext *GetGameGLContext() {
    BasicHWNDImpOBJC *object = gCurrent.load();
    return object ? object->context : nullptr;
}

void GetDisplaySize(int32_t &width, int32_t &height) {
    BasicHWNDImpOBJC *object = gCurrent.load();
    if (!object)
        return;
    width = object->now.mWide;
    height = object->now.mHigh;
}

void DoneWaitState() {}

void HideOtherWindows() {}

void RestoreOtherWindows() {
    if (Cocoa::Window *window = GetGameNSWindow())
        window->OrderFront();
}
