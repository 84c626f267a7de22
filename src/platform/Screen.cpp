/*
 * Holds the surface size and pixel density as plain globals. The first setter call enrols a
 * teardown with Process that restores the defaults.
 */
#include "platform/Screen.h"

#include <algorithm>

#include "platform/Process.h"

namespace Platform::Screen {
namespace {
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr float kDefaultDpi = 96.0f;
int g_width = kDefaultWidth;
int g_height = kDefaultHeight;
float g_dpi = kDefaultDpi;

// Once set, the screen goes back to its defaults when the process state ends.
void EnrolOnce() {
    static bool enrolled = false;
    if (enrolled) return;
    enrolled = true;
    Process::Enrol("Screen", [] {
        g_width = kDefaultWidth;
        g_height = kDefaultHeight;
        g_dpi = kDefaultDpi;
        // The teardown is forgotten once run, so the next setter must enrol it again.
        enrolled = false;
    });
}
}  // namespace

int Width() { return g_width; }
int Height() { return g_height; }
void SetSize(int width, int height) {
    EnrolOnce();
    g_width = std::max(1, width);
    g_height = std::max(1, height);
}
float Dpi() { return g_dpi; }
void SetDpi(float dpi) {
    EnrolOnce();
    // Zero, negative and NaN values all fail the comparison and give 96.
    g_dpi = dpi > 0 ? dpi : kDefaultDpi;
}

}  // namespace Platform::Screen
