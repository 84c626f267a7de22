// SDL's window events into the recogniser's pointer calls. Kept apart so that only this file
// sees SDL.
#include <SDL.h>

#include "platform/Gesture.h"

namespace Platform {

namespace {
// Mouse points are in window units, which differ from the drawable's pixels on high-DPI screens.
Vector2 WindowToPixels(uint32_t windowId, int x, int y, int w, int h) {
    // The scale stays 1 when the window id is unknown or the window reports a zero size, so
    // nothing divides by zero and the point passes through unscaled.
    float sx = 1, sy = 1;
    if (SDL_Window* win = SDL_GetWindowFromID(windowId)) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(win, &ww, &wh);
        if (ww > 0 && wh > 0) {
            sx = static_cast<float>(w) / ww;
            sy = static_cast<float>(h) / wh;
        }
    }
    // SDL counts y down from the top; the result counts up from the bottom. In an 800 x 600 window
    // with a 1600 x 1200 drawable, (100, 50) becomes (200, 1100).
    return Vector2(x * sx, h - y * sy);
}
}  // namespace

void GestureRecognizer::HandleSdlEvent(const SDL_Event& e, int w, int h) {
    auto flip = [w, h](uint32_t window, int x, int y) { return WindowToPixels(window, x, y, w, h); };
    // SDL gives finger positions as fractions of the window, so the drawable size alone converts
    // them: (0.25, 0.25) of 1600 x 1200 is (400, 900).
    auto finger = [w, h](float x, float y) { return Vector2(x * w, (1.0f - y) * h); };
    // Zero stands for a button that is not handled; the cases below test for it and drop the
    // event.
    auto button = [](uint8_t b) { return b == SDL_BUTTON_RIGHT ? 2 : b == SDL_BUTTON_MIDDLE ? 3 : b == SDL_BUTTON_LEFT ? 1 : 0; };
    switch (e.type) {
        case SDL_FINGERDOWN:
            // SDL's finger ids are 64 bits wide. Keeping the low 30 gives a non-negative int, and
            // down, motion and up must use the same mask or a touch would not match itself.
            TouchDown(static_cast<int>(e.tfinger.fingerId & 0x3fffffff), finger(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERMOTION:
            TouchMove(static_cast<int>(e.tfinger.fingerId & 0x3fffffff), finger(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERUP:
            TouchUp(static_cast<int>(e.tfinger.fingerId & 0x3fffffff), finger(e.tfinger.x, e.tfinger.y));
            break;
        // Touches also arrive as synthetic mouse events; those are skipped.
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && button(e.button.button))
                MouseDown(button(e.button.button), flip(e.button.windowID, e.button.x, e.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && button(e.button.button))
                MouseUp(button(e.button.button), flip(e.button.windowID, e.button.x, e.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) MouseMove(flip(e.motion.windowID, e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEWHEEL:
            if (e.wheel.which != SDL_TOUCH_MOUSEID) {
                float notches = static_cast<float>(e.wheel.y);
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                // A purely horizontal wheel step has y 0 and is dropped.
                if (notches != 0) Scroll(MousePosition(), notches);
            }
            break;
        default:
            break;
    }
}

}  // namespace Platform
