#pragma once
// Size of the surface the app draws on, in pixels. The window or headless context sets it;
// logic tests set it by hand. Screen points everywhere in the platform are pixels with the
// origin at the bottom-left corner, x to the right, y up.
#include "platform/Math.h"

namespace Platform {

namespace Screen {
int Width();
int Height();
void SetSize(int width, int height);
// Pixels per inch as reported by the display (96 when unknown or headless).
float Dpi();
void SetDpi(float dpi);
}  // namespace Screen

// A half line: origin and unit direction.
struct Ray {
    Vector3 origin{0.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f};
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Rectangle with its origin at the bottom-left corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    Vector2 Min() const { return {x, y}; }
    Vector2 Max() const { return {x + width, y + height}; }
    Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace Platform
