/*
 * Creates an OpenGL ES 3.0 context in one of two forms: offscreen through EGL, drawing into a
 * RenderTarget, or in an SDL window that also turns mouse, wheel and keyboard events into
 * EventSystem calls. The factories at the end construct the object and run its Init; on failure
 * they return null with the reason in `error`, and the destructor releases what Init had obtained.
 * A successful Init leaves the context current, records it in g_current and tells Screen the
 * output size, which later resizes keep up to date.
 */
#include "platform/render/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/render/RenderTarget.h"
#include "platform/Screen.h"
#include "platform/ui/EventSystem.h"

namespace Platform {

namespace {
// The context whose Init last made it current; not owned, the factories' callers hold the object.
GLContext* g_current = nullptr;
}

GLContext::GLContext() = default;
// Runs after the derived destructor, so Current() still answers while that one releases its GL
// objects. A context that is no longer the recorded one leaves the pointer alone.
GLContext::~GLContext() {
    if (g_current == this) g_current = nullptr;
}
bool GLContext::HasCurrent() { return g_current != nullptr; }
GLContext* GLContext::Current() { return g_current; }

namespace {

// Has no surface at all: frame_ takes the place of the default framebuffer and gives the output
// its size.
class HeadlessContext final : public GLContext {
public:
    ~HeadlessContext() override {
        // Left to the member's own destruction, the frame would go only after this body, when the
        // context is already destroyed.
        frame_.reset();  // GL objects go before the context
        if (display_ != EGL_NO_DISPLAY) {
            // EGL puts off destroying a context that is still current, so it is released first.
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
            // The display stays initialised: terminating it unloads the driver, and a later
            // context (tests make one after another) would load it again each time.
        }
    }

    bool Init(int width, int height, std::string& error) {
        // Asked without a display, EGL lists its client extensions, or returns null where it does
        // not support that query; the plain default display is then used.
        const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (clientExt && getPlatformDisplay) {
            if (std::strstr(clientExt, "EGL_MESA_platform_surfaceless"))
                display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            // Displays are tried in order: Mesa's surfaceless platform, then the first EGL device,
            // then the default display. The first two need no window system.
            if (display_ == EGL_NO_DISPLAY && std::strstr(clientExt, "EGL_EXT_platform_device")) {
                auto queryDevices =
                    reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
                EGLDeviceEXT devices[4];
                EGLint count = 0;
                if (queryDevices && queryDevices(4, devices, &count) && count > 0)
                    display_ = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[0], nullptr);
            }
        }
        if (display_ == EGL_NO_DISPLAY) display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
            // Cleared so that the destructor makes no EGL calls on a display that was never
            // initialised.
            display_ = EGL_NO_DISPLAY;
            error = "EGL is not available (no display could be initialised)";
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            error = "EGL has no OpenGL ES support";
            return false;
        }
        // The surface type is given explicitly because EGL otherwise asks for window support,
        // which a display without windows may not offer.
        const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                  EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_SURFACE_TYPE,
                                  EGL_DONT_CARE, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint n = 0;
        if (!eglChooseConfig(display_, attribs, &config, 1, &n) || n < 1) {
            // Second try without colour and depth sizes. The picture is drawn into frame_, so the
            // sizes of the configuration's own buffers do not matter to it.
            const EGLint none[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
            if (!eglChooseConfig(display_, none, &config, 1, &n) || n < 1) {
                error = "EGL offers no OpenGL ES 3.0 configuration";
                return false;
            }
        }
        const EGLint ctxAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, ctxAttribs);
        if (context_ == EGL_NO_CONTEXT) {
            error = "EGL could not create an OpenGL ES 3.0 context";
            return false;
        }
        // Works only where the driver supports contexts without a surface; others fail here with a
        // message.
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            error = "EGL could not make the context current without a surface";
            return false;
        }
        // Set before the frame is made. If that fails, the factory drops the object and the base
        // destructor clears the pointer again.
        g_current = this;
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        description_ = std::string("headless EGL ") + std::to_string(major) + "." + std::to_string(minor) + ", " +
                       (renderer ? renderer : "unknown renderer");
        // Creating GL objects needs a current context, so this cannot move above eglMakeCurrent.
        frame_ = std::make_unique<RenderTarget>(width, height);
        if (!frame_->Bind()) {
            error = "the offscreen frame could not be created";
            return false;
        }
        Screen::SetSize(width, height);
        return true;
    }

    void BindDefaultFramebuffer() override { frame_->Bind(); }
    // There is no surface to swap. The flush hands the commands to the driver but does not wait
    // for them to finish.
    void Present() override { glFlush(); }
    bool IsHeadless() const override { return true; }
    int Width() const override { return frame_->Width(); }
    int Height() const override { return frame_->Height(); }
    void Resize(int width, int height) override {
        frame_->Resize(width, height);
        Screen::SetSize(width, height);
    }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    std::unique_ptr<RenderTarget> frame_;
};

// Holds the window, its context and the drawable size in pixels (w_, h_), which on a high-DPI
// display is larger than the window's size in points.
class WindowContext final : public GLContext {
public:
    ~WindowContext() override {
        // The listener calls SDL, so it is taken away before the video subsystem shuts down.
        UI::Keyboard::SetListener(nullptr);
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Init(const std::string& title, int width, int height, std::string& error) {
        // Makes SDL use EGL instead of GLX on X11. It is set before the window and context exist
        // because it steers how they are made.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("no window system: ") + SDL_GetError();
            return false;
        }
        // SDL reads these attributes when it creates the window and the context, so they must be
        // set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            error = std::string("the window could not be opened: ") + SDL_GetError();
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            error = std::string("no OpenGL ES 3.0 context: ") + SDL_GetError();
            return false;
        }
        // Present then waits for the display's refresh. The result is ignored: a driver that
        // refuses merely swaps without waiting.
        SDL_GL_SetSwapInterval(1);
        // SDL may start with text input on; it stays off until the keyboard listener below is told
        // to show.
        SDL_StopTextInput();
        // The desktop's text input stands in for the on-screen keyboard.
        UI::Keyboard::SetListener([](bool visible, UI::KeyboardType) {
            if (visible) SDL_StartTextInput();
            else SDL_StopTextInput();
        });
        g_current = this;
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        description_ = std::string("window, ") + (renderer ? renderer : "unknown renderer");
        UpdateSize();
        return true;
    }

    void UpdateSize() {
        SDL_GL_GetDrawableSize(window_, &w_, &h_);
        Screen::SetSize(w_, h_);
        float ddpi = 0;
        // When the display's density cannot be read, Screen keeps the value it had.
        if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window_), &ddpi, nullptr, nullptr) == 0) Screen::SetDpi(ddpi);
    }
    void BindDefaultFramebuffer() override {
        // The size is read again at each bind, so the viewport fits the window even before a
        // resize event has been pumped.
        UpdateSize();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w_, h_);
    }
    void Present() override { SDL_GL_SwapWindow(window_); }
    // Empties the event queue and returns false once a quit event was among them; events queued
    // after it are still handled.
    bool PumpEvents() override {
        using namespace UI;
        bool open = true;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            int ww = 1, wh = 1;
            SDL_GetWindowSize(window_, &ww, &wh);
            // Window points to drawable pixels (high-DPI), y flipped to the bottom-left origin.
            auto point = [&](int x, int y) {
                // In an 800x600 window with a 1600x1200 drawable, a click at (100, 50) becomes
                // (200, 1100). The max keeps a window of size zero from dividing by zero.
                float sx = static_cast<float>(w_) / static_cast<float>(std::max(1, ww));
                float sy = static_cast<float>(h_) / static_cast<float>(std::max(1, wh));
                return Vector2(static_cast<float>(x) * sx, static_cast<float>(h_) - static_cast<float>(y) * sy);
            };
            switch (e.type) {
            case SDL_QUIT: open = false; break;
            case SDL_WINDOWEVENT:
                // SDL sends this event for the user's resizes and for SDL_SetWindowSize alike, so
                // Resize also ends up here.
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateSize();
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) EventSystem::PointerDown(point(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                // Moves count only while the pointer is down; hovering is not passed on.
                if (EventSystem::IsPointerDown()) EventSystem::PointerMove(point(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) EventSystem::PointerUp(point(e.button.x, e.button.y));
                break;
            case SDL_MOUSEWHEEL:
                if (e.wheel.which != SDL_TOUCH_MOUSEID) {
                    float notches = static_cast<float>(e.wheel.y);
                    // With a flipped wheel SDL reports the opposite sign: -1 becomes 1 here, so
                    // the sign means the same on both settings.
                    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                    int mx = 0, my = 0;
                    // The scroll position is taken from the current mouse state, which is in
                    // window points like the button events and so goes through point() too.
                    SDL_GetMouseState(&mx, &my);
                    if (notches != 0) EventSystem::Scroll(point(mx, my), notches);
                }
                break;
            case SDL_TEXTINPUT: EventSystem::TextInput(e.text.text); break;
            // Only editing and control keys are handled here. Typed characters arrive as
            // SDL_TEXTINPUT, so passing letters on from here as well would enter them twice.
            case SDL_KEYDOWN: {
                SDL_Keycode k = e.key.keysym.sym;
                bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
                if (k == SDLK_RETURN || k == SDLK_KP_ENTER) EventSystem::KeyPress(Key::Enter);
                else if (k == SDLK_ESCAPE) EventSystem::KeyPress(Key::Escape);
                else if (k == SDLK_BACKSPACE) EventSystem::KeyPress(Key::Backspace);
                else if (k == SDLK_DELETE) EventSystem::KeyPress(Key::Delete);
                else if (k == SDLK_LEFT) EventSystem::KeyPress(Key::Left);
                else if (k == SDLK_RIGHT) EventSystem::KeyPress(Key::Right);
                else if (k == SDLK_HOME) EventSystem::KeyPress(Key::Home);
                else if (k == SDLK_END) EventSystem::KeyPress(Key::End);
                else if (k == SDLK_TAB) EventSystem::KeyPress(Key::Tab);
                else if (k == SDLK_a && ctrl) EventSystem::KeyPress(Key::SelectAll);
                break;
            }
            default: break;
            }
            // Called for every event, quit included, after the UI has had it and with the size as
            // it is after a resize.
            if (listener_) listener_(e, w_, h_);
        }
        return open;
    }
    bool IsHeadless() const override { return false; }
    int Width() const override { return w_; }
    int Height() const override { return h_; }
    // Only asks for the new size. w_, h_ and Screen follow at the next size event or bind, whereas
    // the headless context updates Screen at once.
    void Resize(int width, int height) override { SDL_SetWindowSize(window_, width, height); }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    int w_ = 0, h_ = 0;
};

}  // namespace

std::unique_ptr<GLContext> GLContext::CreateHeadless(int width, int height, std::string& error) {
    auto c = std::make_unique<HeadlessContext>();
    // Returning here destroys the half-built context, whose destructor checks how far Init came
    // before it releases anything.
    if (!c->Init(width, height, error)) return nullptr;
    return c;
}

std::unique_ptr<GLContext> GLContext::CreateWindow(const std::string& title, int width, int height,
                                                   std::string& error) {
    auto c = std::make_unique<WindowContext>();
    if (!c->Init(title, width, height, error)) return nullptr;
    return c;
}

}  // namespace Platform
