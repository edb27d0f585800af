/*
 * Routes window messages to C++ objects through a list that pairs each window handle with its
 * object. Create parks the object in a thread-local pointer, and the first message that arrives
 * for an unlisted window, while CreateWindowEx is still running, takes it from there and lists the
 * pair. Later messages find the object by handle, go to its message map and then, if unhandled, to
 * DefWindowProc. WM_NCDESTROY removes the pair.
 */
#include "platform/ATL/CFrameWindowImpl.h"

#include "Shared/WindowsCompat/WinMessages.h"
#include "platform/ATL/CFrameWndClassInfo.h"

#include <algorithm>
#include <vector>

namespace {

// The window being created on this thread: its first message binds it.
thread_local CFrameWindowImplBase *tpCreating = nullptr;

struct Binding {
    Windows::HWND window;
    CFrameWindowImplBase *object;
};

// The bound frame windows; windows are made and used on the game thread only.
std::vector<Binding> &Bindings() {
    static std::vector<Binding> bindings;
    return bindings;
}

CFrameWindowImplBase *FindObject(Windows::HWND window) {
    for (const Binding &binding : Bindings())
        if (binding.window == window)
            return binding.object;
    return nullptr;
}

void Unbind(Windows::HWND window) {
    std::vector<Binding> &bindings = Bindings();
    bindings.erase(std::remove_if(bindings.begin(), bindings.end(),
                                  [window](const Binding &binding) { return binding.window == window; }),
                   bindings.end());
}

} // namespace

CFrameWindowImplBase::~CFrameWindowImplBase() {
    // The window's messages can no longer reach the object.
    if (m_hWnd)
        Unbind(m_hWnd);
}

Windows::LRESULT CFrameWindowImplBase::DefWindowProc(Windows::UINT message, Windows::WPARAM wParam,
                                                     Windows::LPARAM lParam) {
    if (message == Windows::WM_CLOSE && m_hWnd) {
        Windows::DestroyWindow(m_hWnd);
        return 0;
    }
    return Windows::DefWindowProc(m_hWnd, message, wParam, lParam);
}

void CFrameWindowImplBase::OnFinalMessage(Windows::HWND) {}

Windows::HWND CFrameWindowImplBase::Create(CFrameWndClassInfo &classInfo, Windows::HWND parent,
                                           const Windows::RECT &rect, Windows::LPCSTR windowName,
                                           Windows::DWORD style, Windows::DWORD exStyle, Windows::HMENU menu,
                                           Windows::HINSTANCE instance, Windows::LPVOID parameter) {
    Windows::WNDPROC superclassProc = nullptr;
    const Windows::ATOM atom = classInfo.Register(&superclassProc);
    if (!atom)
        return nullptr;
    CFrameWindowImplBase *const outer = tpCreating;
    tpCreating = this;
    // The registered atom stands in for the class name, and the edges become a size: left 100 and
    // right 740 give a width of 640.
    Windows::HWND window =
        Windows::CreateWindowEx(exStyle, reinterpret_cast<Windows::LPCSTR>(static_cast<uintptr_t>(atom)),
                                windowName, style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parent, menu, instance, parameter);
    // Also needed when creation ends before any message: a pointer left here would bind this
    // object to the next unlisted window that gets a message.
    tpCreating = outer;
    // An existing window handed back by the emulation belongs to whoever made it.
    if (window && FindObject(window) != this)
        return nullptr;
    return window;
}

Windows::LRESULT CFrameWindowImplBase::StartWindowProc(Windows::HWND hWnd, Windows::UINT message,
                                                       Windows::WPARAM wParam, Windows::LPARAM lParam) {
    CFrameWindowImplBase *object = FindObject(hWnd);
    if (!object && tpCreating) {
        object = tpCreating;
        // Cleared before the object sees the message, so that a window its handler creates without
        // Create is not bound to this object too.
        tpCreating = nullptr;
        object->m_hWnd = hWnd;
        Bindings().push_back({hWnd, object});
    }
    if (!object)
        return Windows::DefWindowProc(hWnd, message, wParam, lParam);

    Windows::LRESULT result = 0;
    if (!object->ProcessWindowMessage(hWnd, message, wParam, lParam, result, 0))
        result = object->DefWindowProc(message, wParam, lParam);
    // Runs after the map has seen the message. OnFinalMessage comes last, when the binding is gone
    // and m_hWnd no longer names this window, and the object is not touched after it, so an
    // override may delete the object.
    if (message == Windows::WM_NCDESTROY) {
        Unbind(hWnd);
        if (object->m_hWnd == hWnd)
            object->m_hWnd = nullptr;
        object->OnFinalMessage(hWnd);
    }
    return result;
}
