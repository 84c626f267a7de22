#pragma once
// Outline shapes that the triangulation tests and its benchmark both use.
#include <cmath>
#include <random>
#include <vector>

#include "platform/Math.h"

namespace Outlines {

// A star of n corners: every other corner is a spike 5 m out, the ones between sit at a random
// radius from innerMin to innerMax, so that with a small inner radius every edge passes near the
// middle of the outline.
inline std::vector<Platform::Vector2> Star(int n, unsigned seed, float innerMin, float innerMax) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> inner(innerMin, innerMax);
    std::vector<Platform::Vector2> out;
    for (int i = 0; i < n; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        const float r = i % 2 == 0 ? 5.0f : inner(rng);
        out.emplace_back(r * std::cos(angle), r * std::sin(angle));
    }
    return out;
}

// An L-shaped room with n corners spread evenly over its six walls: long collinear runs, many
// corners sharing an x or a y, vertical and level edges.
inline std::vector<Platform::Vector2> LWalls(int n) {
    const std::vector<Platform::Vector2> corners{{0, 0}, {6, 0}, {6, 3}, {3, 3}, {3, 6}, {0, 6}};
    std::vector<Platform::Vector2> out;
    for (int i = 0; i < n; ++i) {
        float d = 24.0f * static_cast<float>(i) / static_cast<float>(n);
        for (size_t k = 0; k < corners.size(); ++k) {
            const Platform::Vector2 a = corners[k], b = corners[(k + 1) % corners.size()];
            const float length = glm::length(b - a);
            if (d < length) {
                out.push_back(a + (b - a) * (d / length));
                break;
            }
            d -= length;
        }
    }
    return out;
}

}  // namespace Outlines
