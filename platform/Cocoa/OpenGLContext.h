#pragma once
// The OpenGL context of a window (a compatibility profile). Made on the main thread with the window;
// the thread that draws makes it its current context. Headless there is none.
typedef void *SDL_GLContext;

namespace Cocoa {

class Window;

class OpenGLContext {
public:
    // A context for the window's drawable; IsValid is false when the window is not on screen or the
    // context cannot be made. Leaves no context current on the calling thread.
    explicit OpenGLContext(const Window &window);
    // Must not be current on another thread than the calling one.
    ~OpenGLContext();
    OpenGLContext(const OpenGLContext &) = delete;
    OpenGLContext &operator=(const OpenGLContext &) = delete;

    bool IsValid() const { return mContext != nullptr; }

    // Makes the context current on the calling thread; false when there is none.
    bool MakeCurrent() const;
    // Leaves the calling thread without a current context.
    static void ClearCurrent();

    // Clears the colour buffer, and the depth buffer to the given depth when asked.
    void Clear(float red, float green, float blue, float alpha, bool depth, float z) const;
    // Shows the finished frame.
    void FlushBuffer() const;

private:
    const Window &mWindow;
    SDL_GLContext mContext = nullptr;
};

} // namespace Cocoa
