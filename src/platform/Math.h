#pragma once
// Vectors, rotations and colours of the platform. The scene is in metres, y up.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace Platform {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;  // w, x, y, z; identity is Quaternion(1, 0, 0, 0)
using Matrix4 = glm::mat4;

// RGBA in 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    friend constexpr bool operator==(const Color&, const Color&) = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

inline Quaternion IdentityRotation() { return Quaternion(1.0f, 0.0f, 0.0f, 0.0f); }
// Rotation from Euler angles in degrees, applied z, then x, then y (the engine convention).
inline Quaternion EulerDegrees(float x, float y, float z) {
    Quaternion qx = glm::angleAxis(glm::radians(x), Vector3(1, 0, 0));
    Quaternion qy = glm::angleAxis(glm::radians(y), Vector3(0, 1, 0));
    Quaternion qz = glm::angleAxis(glm::radians(z), Vector3(0, 0, 1));
    return qy * qx * qz;
}

}  // namespace Platform
