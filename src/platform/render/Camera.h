#pragma once
// A perspective camera on a scene object. It looks along its transform's Forward() (+z) with
// Up() as up and Right() to the right of the picture, like every object's own axes.
//
// Screen points are pixels with the origin at the BOTTOM-LEFT of the camera's output (the screen,
// or its render target when it has one), x to the right, y up. Mouse and touch input, which
// arrive top-left, are flipped once where the platform reads them (y' = height - y).
//
// Camera::Main() is the first active camera tagged "MainCamera", or else the first active camera
// at all; null when the scene has none.
//
// Render() draws the camera at once, outside the frame's render, through the renderer that is
// attached to the engine (a disabled camera too): photographs of the scene in states that are
// never shown on screen, one after another within one step.
#include <functional>
#include <memory>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Screen.h"

namespace Platform {

class RenderTarget;

enum class CameraClearFlags { SolidColor, Depth, Nothing };

class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.05f;
    float farClipPlane = 200.0f;
    // Part of the output drawn into, in 0..1 of its size.
    Rect rect{0, 0, 1, 1};
    Color backgroundColor{0.86f, 0.88f, 0.90f, 1.0f};
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    int cullingMask = ~0;  // scene layers drawn: bit 1 << layer
    float depth = 0;       // cameras draw in increasing depth
    std::shared_ptr<RenderTarget> targetTexture;  // null: the screen

    static Camera* Main();

    // Draws the scene as it is now into this camera's target (or the screen); false when no
    // renderer is attached (logic tests without GL).
    bool Render();
    // The attached renderer's immediate drawing (the renderer installs it; empty: none).
    using ImmediateRenderer = std::function<void(Camera& camera)>;
    static void SetImmediateRenderer(ImmediateRenderer renderer);

    // Size of the output (render target or screen) and of the viewport inside it, in pixels.
    int OutputWidth() const;
    int OutputHeight() const;
    Rect PixelRect() const;
    float Aspect() const;

    Matrix4 ViewMatrix() const;        // world to view (right-handed GL view space)
    Matrix4 ProjectionMatrix() const;  // view to clip (GL depth range -1..1)
    Matrix4 ViewProjection() const { return ProjectionMatrix() * ViewMatrix(); }

    // The ray from the near plane through the screen point (pixels, bottom-left origin).
    Ray ScreenPointToRay(Vector2 screenPoint) const;
    // x, y: pixels, bottom-left origin; z: distance in front of the camera along its forward
    // axis in metres (negative behind it).
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    // Inverse of WorldToScreenPoint: z is the distance in front of the camera.
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    // Like WorldToScreenPoint with x, y in 0..1 of the viewport.
    Vector3 WorldToViewportPoint(const Vector3& world) const;
};

}  // namespace Platform
