#include "platform/Cocoa/PixelFormat.h"

#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/EventLoop.h"

#include <SDL.h>

namespace Cocoa {
namespace {

struct Probe {
    const PixelFormat *format;
    bool found;
};

// Whether a drawable with the format can be made: a hidden one-pixel window and a context on it.
// Windows are made on the main thread, which owns the display.
void ProbeFormat(void *data) {
    Probe &probe = *static_cast<Probe *>(data);
    probe.format->Apply();
    SDL_Window *window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return;
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_Window *previousWindow = SDL_GL_GetCurrentWindow();
    if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
        probe.found = true;
        SDL_GL_MakeCurrent(previousWindow, previous);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
}

} // namespace

std::unique_ptr<PixelFormat> PixelFormat::Create(const Attributes &attributes) {
    if (attributes.colorBits < 0 || attributes.depthBits < 0 || attributes.stencilBits < 0 ||
        attributes.samples < 0)
        return nullptr;
    std::unique_ptr<PixelFormat> format(new PixelFormat(attributes));
    if (!Display::Available())
        return attributes.samples == 0 ? std::move(format) : nullptr;
    Probe probe{format.get(), false};
    EventLoop::PerformOnMainThread(&ProbeFormat, &probe);
    if (!probe.found)
        return nullptr;
    return format;
}

void PixelFormat::Apply(const Attributes &attributes) {
    // A compatibility-profile context; 16-bit colour is R5G6B5, every deeper one 8 bits a channel.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    const bool sixteen = attributes.colorBits <= 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, sixteen ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, attributes.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, attributes.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, attributes.samples ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, attributes.samples);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, attributes.doubleBuffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, -1);
}

} // namespace Cocoa
