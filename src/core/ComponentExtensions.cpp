/*
 * Stateless helpers for scene layers, point comparison and colour arithmetic, each working on its
 * arguments alone.
 */
#include "core/ComponentExtensions.h"

#include <algorithm>
#include <cstdint>

#include "platform/Transform.h"

namespace ArvoTools::Util {

void ComponentExtensions::SetLayerRecursively(Platform::SceneObject& object, int layer) {
    object.SetLayer(layer);
    for (Platform::Transform* child : object.GetTransform().Children()) SetLayerRecursively(child->Object(), layer);
}

bool ComponentExtensions::IsEqual(const Platform::Vector3& a, const Platform::Vector3& b, float precision) {
    // The bound is inclusive, so precision 0 accepts identical points.
    return glm::length(a - b) <= precision;
}

float ComponentExtensions::GetBrightness(const Platform::Color& c) {
    // For (1, 0.5, 0) this gives (1 + 0) / 2 = 0.5; the middle channel has no effect.
    float hi = std::max({c.r, c.g, c.b});
    float lo = std::min({c.r, c.g, c.b});
    return (hi + lo) / 2.0f;
}

Platform::Color32 ComponentExtensions::GetAverageColor(const Platform::Texture& texture) {
    const Platform::PixelBuffer& pixels = texture.GetPixels();
    // Without this the divisions below would divide by zero.
    if (pixels.empty()) return {0, 0, 0, 0};
    // 64-bit sums: 255 per pixel overflows 32 bits past 16 million pixels.
    uint64_t r = 0, g = 0, b = 0;
    for (const Platform::Color32& p : pixels) {
        r += p.r;
        g += p.g;
        b += p.b;
    }
    const uint64_t n = pixels.size();
    // Two pixels with red 255 and 0 give 255 / 2 = 127.
    return {static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(b / n), 0};
}

}  // namespace ArvoTools::Util
