#include "platform/Screen.h"

#include <algorithm>

namespace Platform::Screen {
namespace {
int g_width = 1280;
int g_height = 720;
float g_dpi = 96.0f;
}  // namespace

int Width() { return g_width; }
int Height() { return g_height; }
void SetSize(int width, int height) {
    g_width = std::max(1, width);
    g_height = std::max(1, height);
}
float Dpi() { return g_dpi; }
void SetDpi(float dpi) { g_dpi = dpi > 0 ? dpi : 96.0f; }

}  // namespace Platform::Screen
