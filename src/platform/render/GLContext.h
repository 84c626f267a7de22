#pragma once
// The GL ES 3.0 context the renderer draws with: a window through SDL2, or headless through
// EGL (Mesa's software renderer, no window and no X server). Exactly one context exists at a
// time; everything GL runs on the main thread while it is current.
#include <functional>
#include <memory>
#include <string>

union SDL_Event;

namespace Platform {

class GLContext {
public:
    virtual ~GLContext();
    // Makes a headless context drawing into an offscreen frame of width x height. Null, with
    // the reason in `error`, when EGL or GL ES 3.0 is not available.
    static std::unique_ptr<GLContext> CreateHeadless(int width, int height, std::string& error);
    // Opens a resizable, high-DPI aware window with a GL ES 3.0 context.
    static std::unique_ptr<GLContext> CreateWindow(const std::string& title, int width, int height,
                                                   std::string& error);
    // Whether some context is current (render code checks this and does nothing without one).
    static bool HasCurrent();
    // The current context, or null (script commands that resize the window or the frame).
    static GLContext* Current();

    // Binds the frame the screen cameras and the UI draw into.
    virtual void BindDefaultFramebuffer() = 0;
    // Shows the frame (window) or nothing (headless).
    virtual void Present() = 0;
    virtual bool IsHeadless() const = 0;
    // Drawable size in pixels.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Headless: resizes the offscreen frame.
    virtual void Resize(int width, int height) = 0;
    // Window: handles the window system's events (close, resize, mouse and keys for the UI,
    // text input) and passes each to the listener, with the drawable size, for the gesture
    // recogniser. False once the window was closed. Headless: nothing to do.
    virtual bool PumpEvents() { return true; }
    using EventListener = std::function<void(const SDL_Event& event, int width, int height)>;
    void SetEventListener(EventListener listener) { listener_ = std::move(listener); }
    std::string Description() const { return description_; }

protected:
    GLContext();
    std::string description_;
    EventListener listener_;
};

}  // namespace Platform
