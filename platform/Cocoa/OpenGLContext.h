#pragma once
// The OpenGL context of a window (a compatibility profile). Made on the main thread with the window;
// the thread that draws makes it its current context. Headless there is none.
#include <cstdint>
#include <memory>

typedef void *SDL_GLContext;

namespace Cocoa {

class Window;

class OpenGLContext {
public:
    // A context for the window's drawable; IsValid is false when the window is not on screen or the
    // context cannot be made. Leaves no context current on the calling thread.
    explicit OpenGLContext(const Window &window);
    // The same, sharing textures and other objects with `share`. Sharing works only while `share`
    // is current on the calling thread; otherwise (or when the display refuses) IsValid is false.
    OpenGLContext(const Window &window, const OpenGLContext &share);
    // A context of its own on a hidden one-pixel window, for questions to the display's GL; null
    // when none can be made (also headless).
    static std::unique_ptr<OpenGLContext> CreateOffscreen();
    // The same, sharing its GL objects (textures among them) with the given context. Leaves no
    // context current on the calling thread.
    static std::unique_ptr<OpenGLContext> CreateOffscreenSharing(const OpenGLContext &share);
    // Must not be current on another thread than the calling one.
    ~OpenGLContext();
    OpenGLContext(const OpenGLContext &) = delete;
    OpenGLContext &operator=(const OpenGLContext &) = delete;

    bool IsValid() const { return mContext != nullptr; }

    // Makes the context current on the calling thread; false when there is none, or while it is
    // current on another thread.
    bool MakeCurrent() const;
    // Leaves the calling thread without a current context.
    static void ClearCurrent();
    // The contexts made from now on keep no shader cache on disk (the driver compiles its shaders
    // anew), unless the user's environment asks for one: for a process whose writes are kept from
    // where the driver keeps it, which would otherwise say so on stderr. Call before the first
    // context, on the main thread before any other thread starts (it sets the environment).
    static void GoWithoutDiskCache();
    // Whether the object is a context that still exists (a name kept elsewhere may outlive it).
    static bool IsLive(const OpenGLContext *context);
    // A number that tells this context from every other made in the run, also from a later one at
    // the same address; 0 when the object is no live context.
    static uint64_t LiveSerial(const OpenGLContext *context);
    // The context this thread last made current through MakeCurrent, or null.
    static const OpenGLContext *Current();

    // The address of a GL entry point (core or extension) of the display's GL library; null when
    // there is none or no display.
    static void *GetProcAddress(const char *name);

    // Clears the colour buffer, and the depth buffer to the given depth when asked.
    void Clear(float red, float green, float blue, float alpha, bool depth, float z) const;
    // Shows the finished frame. When the display cannot wait for its refresh (software displays),
    // the swap waits out the rest of a refresh period itself, so a game does not draw faster than
    // the display shows.
    void FlushBuffer();

    // The swap interval of the current context: 1 waits for the display's refresh, 0 does not. The
    // interval asked is kept; false when the display cannot set it (software displays may not).
    bool SetSwapInterval(int32_t interval);
    int32_t SwapInterval() const { return mSwapInterval; }
    // The state a reset leaves, on the current context: the viewport covers width x height, the
    // projection and model-view matrices are identities, the clear colour is opaque black,
    // multisampling is on or off, and the colour buffer (and the depth and stencil buffers when asked)
    // is cleared; then the commands are flushed.
    void ResetDrawingState(int32_t width, int32_t height, bool multisample, bool depth, bool stencil) const;

private:
    explicit OpenGLContext(std::unique_ptr<Window> window);

    std::unique_ptr<Window> mOwnedWindow;
    const Window &mWindow;
    SDL_GLContext mContext = nullptr;
    int32_t mSwapInterval = 1;
    bool mSwapHonoured = false;
    int64_t mLastSwap = 0; // steady-clock nanoseconds
};

// The thread a context is current on is recorded per context, so that one thread never takes a
// context another thread is drawing with.

} // namespace Cocoa
