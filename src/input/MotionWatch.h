#pragma once
// Keeps a resting frame loop awake while something moves on its own: a camera easing towards
// its goal, a swipe gliding out or an object turning changes the picture every frame without
// new input, and must ask the engine for the next frame until it has come to a stop.
#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Transform.h"

#include <cmath>

namespace Velto::Control {

class MotionWatch {
public:
    // Differences below these are float noise of the smoothing, not motion one could see.
    static constexpr float kPositionEpsilon = 1e-5f;
    static constexpr float kRotationEpsilon = 1e-6f;

    // Compares the transform's world pose with the one of the last call; when it moved (or on
    // the first call) the engine keeps the next frame. True when it moved.
    bool Watch(const Platform::Transform& t, Platform::Engine& engine) {
        const Platform::Vector3 p = t.Position();
        const Platform::Quaternion r = t.Rotation();
        bool moved = !known_ || glm::length(p - position_) >= kPositionEpsilon;
        for (int i = 0; i < 4 && !moved; ++i) moved = std::abs(r[i] - rotation_[i]) >= kRotationEpsilon;
        known_ = true;
        position_ = p;
        rotation_ = r;
        if (moved) engine.KeepAwake();
        return moved;
    }

private:
    bool known_ = false;
    Platform::Vector3 position_{0.0f};
    Platform::Quaternion rotation_{1, 0, 0, 0};
};

}  // namespace Velto::Control
