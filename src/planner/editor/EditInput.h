#pragma once
// The editor's mouse: right clicks on the model, a handle or a sub-connection point
// (EditInputManager), the context menu they open (MouseMenu), and the editor's camera, which
// orbits with a left drag that does not start on the gizmo and zooms with the wheel.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform {
class SceneObject;
}

enum class HitType { NONE = 0, MODEL = 1, CONNECTOR = 2, SUBCONNECTOR = 3 };

class EditInputManager : public Platform::Component {
public:
    // (button, screen position, what was under the pointer at the press, that object or null).
    Platform::Signal<int, Platform::Vector2, HitType, Platform::SceneObject*> MouseClicked;
    // Whether the left Alt key is held (the window installs it; none: never).
    static inline std::function<bool()> leftAltHeld;
    static constexpr float kRayLength = 100.0f;

    void Update() override;

private:
    bool rightHeld_ = false;
    bool rightDown_ = false;  // a press that counts (not over the UI, no Alt)
    HitType hitType_ = HitType::NONE;
    Platform::Ref<Platform::SceneObject> hit_;
};

// One context menu at a time, at a screen point, on the given canvas.
class MouseMenu : public Platform::Component {
public:
    using Item = std::pair<std::string, std::function<void()>>;
    static MouseMenu& Open(Platform::SceneObject& canvas, Platform::Vector2 screenPosition, const std::string& title,
                           const std::vector<Item>& items);
    static MouseMenu* Current();
    static void CloseCurrent();
    std::vector<std::string> Labels() const { return labels_; }
    void Close();

private:
    std::vector<std::string> labels_;
    std::vector<Platform::Connection> clicks_;
};

// Orbits around a target point: left drag (not on the gizmo, not over the UI) turns,
// the wheel moves nearer or farther.
class EditorCamera : public Platform::Component {
public:
    Platform::Vector3 target{0, 0.4f, 0};
    float distance = 2.2f;
    float yaw = 30.0f, pitch = 25.0f;  // degrees
    float degreesPerPixel = 0.3f;
    void Start() override;
    void LateUpdate() override;
    void Apply();
    // Frames a box of this size standing on the origin.
    void Frame(const Platform::Vector3& boxSize);

private:
    bool orbiting_ = false;
    bool pressed_ = false;
};
