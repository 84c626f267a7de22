/*
 * Turns the gesture recognizer's pointer state into right-click events, menu actions and camera
 * movement. EditInputManager remembers what a right press hit and reports it through MouseClicked
 * on release. MouseMenu builds a panel from labelled actions, and a file-wide reference tracks the
 * open one. EditorCamera keeps a target, distance, yaw and pitch, changes them from drags and
 * scrolling, and derives its transform from them in Apply, so a change to these values shows only
 * after Apply has run.
 */
#include "planner/editor/EditInput.h"

#include <algorithm>
#include <cmath>

#include "planner/editor/EditConnector.h"
#include "planner/editor/EditController.h"
#include "planner/editor/EditProduct.h"
#include "platform/Engine.h"
#include "platform/Gesture.h"
#include "platform/SceneObject.h"
#include "platform/gizmo/TransformGizmo.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/UIBuild.h"

namespace Build = Platform::UI::Build;
namespace Style = Platform::UI::Style;
using Platform::Vector2;
using Platform::Vector3;

namespace {

const Platform::PointerKind kMouse = Platform::PointerKind::Mouse;

const Platform::Pointer* MousePointer(const Platform::GestureRecognizer& rec) {
    for (const Platform::Pointer& p : rec.ActivePointers())
        if (p.kind == kMouse) return &p;
    return nullptr;
}

Platform::Ref<MouseMenu> g_menu;

}  // namespace

// --- EditInputManager ---

void EditInputManager::Update() {
    Platform::GestureRecognizer* rec = Platform::GestureRecognizer::Current();
    if (!rec) return;
    const Platform::Pointer* mouse = MousePointer(*rec);
    const bool held = mouse && (mouse->buttons & Platform::PointerButtons::SecondPressed);
    // The target is picked only when the button goes from up to down. Moving while it is held
    // changes nothing, so the click refers to what was under the press.
    if (held && !rightHeld_) {
        const Vector2 at = mouse->position;
        // A press over the UI or with Alt held still counts as held below, but its release reports
        // nothing.
        rightDown_ = !(leftAltHeld && leftAltHeld()) && !Platform::UI::IsPointerOverUI(at);
        hitType_ = HitType::NONE;
        hit_.Reset();
        Platform::Camera* cam = Platform::Camera::Main();
        Platform::RaycastHit hit;
        if (rightDown_ && cam &&
            Platform::Physics::Raycast(cam->ScreenPointToRay(at), hit, kRayLength,
                                       Platform::LayerBit(ProductEditorLayers::EditTarget) |
                                           Platform::LayerBit(ProductEditorLayers::Connector) |
                                           Platform::LayerBit(ProductEditorLayers::SubConnector)) &&
            hit.transform) {
            Platform::SceneObject& o = hit.transform->Object();
            switch (o.Layer()) {
            case ProductEditorLayers::EditTarget: hitType_ = HitType::MODEL; break;
            case ProductEditorLayers::Connector: hitType_ = HitType::CONNECTOR; break;
            case ProductEditorLayers::SubConnector: hitType_ = HitType::SUBCONNECTOR; break;
            default: break;
            }
            if (hitType_ != HitType::NONE) hit_ = o.MakeRef();
        }
    } else if (!held && rightHeld_ && rightDown_) {
        rightDown_ = false;
        // The reported position is that of the release, while the object is that of the press. A
        // press that hit nothing, or an object destroyed while the button was down, gives NONE
        // with null.
        Platform::SceneObject* o = hit_.Get();
        if (o && o->IsDestroyed()) o = nullptr;
        MouseClicked.Invoke(1, rec->MousePosition(), o ? hitType_ : HitType::NONE, o);
    }
    rightHeld_ = held;
}

// --- MouseMenu ---

MouseMenu* MouseMenu::Current() {
    MouseMenu* m = g_menu.Get();
    return (m && !m->IsDestroyed()) ? m : nullptr;
}

void MouseMenu::CloseCurrent() {
    if (MouseMenu* m = Current()) m->Close();
}

void MouseMenu::Close() {
    clicks_.clear();
    // The shared reference is dropped only if it still names this menu, so closing an older one
    // cannot forget its successor.
    if (g_menu.Is(this)) g_menu.Reset();
    if (!Object().IsDestroyed()) Object().GetEngine().Destroy(Object());
}

MouseMenu& MouseMenu::Open(Platform::SceneObject& canvas, Vector2 screenPosition, const std::string& title,
                           const std::vector<Item>& items) {
    CloseCurrent();
    constexpr float kRow = 64, kWidth = 460, kPad = 14;
    // Padding, a 56-unit title strip and the rows: three items give 28 + 56 + 192 = 276.
    const float height = kPad * 2 + 56 + kRow * static_cast<float>(items.size());
    float scale = 1.0f;
    Platform::Vector2 size{1920, 1080};
    if (auto* c = canvas.GetComponent<Platform::UI::Canvas>()) {
        scale = std::max(0.01f, c->ScaleFactor());
        size = c->Size();
    }
    // The menu's top-left corner at the pointer, kept inside the canvas.
    Vector2 at = screenPosition / scale;
    at.x = std::clamp(at.x, 0.0f, std::max(0.0f, size.x - kWidth));
    // With the pivot at the top left and y pointing up, y is the menu's top edge and must be at
    // least its height. A 276-unit menu opened at y = 100 moves up to 276. The inner max keeps the
    // clamp's bounds in order when the canvas is smaller than the menu.
    at.y = std::clamp(at.y, height, std::max(height, size.y));
    auto& panel = Build::Panel(canvas, "MouseMenu", {0, 0}, {0, 0}, {kWidth, height}, Style::Surface, 18);
    auto& rt = *panel.Rect();
    rt.pivot = {0, 1};
    rt.anchoredPosition = at;
    MouseMenu& menu = panel.Object().AddComponent<MouseMenu>();
    g_menu = menu.MakeRef<MouseMenu>();
    auto& caption = Build::Label(panel.Object(), "Title", title, 28, Platform::UI::TextAnchor::MiddleLeft, Style::MutedInk);
    caption.Rect()->SetAnchor({0, 1});
    caption.Rect()->pivot = {0, 1};
    caption.Rect()->anchoredPosition = {kPad + 6, -kPad};
    caption.Rect()->sizeDelta = {kWidth - 90, 48};
    auto& close = Build::MakeButton(panel.Object(), "BtnCloseMenu", "X", {1, 1}, {-kPad - 24, -kPad - 24}, {48, 48},
                                    Style::Secondary, Style::Ink);
    Platform::Ref<MouseMenu> self = menu.MakeRef<MouseMenu>();
    menu.clicks_.push_back(close.onClick.Add([self] {
        if (MouseMenu* m = self.Get()) m->Close();
    }));
    float y = -kPad - 56;
    for (const auto& [label, action] : items) {
        // The first row starts at y = -70, so its 56-unit button is centred at -98 and ends at
        // -126. The next one starts at -134, leaving a gap of 8.
        auto& b = Build::MakeButton(panel.Object(), "MenuItem", label, {0.5f, 1}, {0, y - kRow / 2 + 4},
                                    {kWidth - 2 * kPad, kRow - 8}, Style::Secondary, Style::Ink);
        if (auto* t = b.Label()) t->fontSize = 28;
        menu.labels_.push_back(label);
        // The action is captured by value, so a later click does not depend on the caller's item
        // list still existing.
        menu.clicks_.push_back(b.onClick.Add([self, action] {
            auto run = action;  // the menu goes before the action runs, which may open another
            if (MouseMenu* m = self.Get()) m->Close();
            if (run) run();
        }));
        y -= kRow;
    }
    return menu;
}

// --- EditorCamera ---

void EditorCamera::Start() {
    // A camera made again (after the preview) frames the product that is already there.
    if (auto* c = EditController::Instance(); c && c->GetEditProduct()) Frame(c->GetEditProduct()->BoxSize);
    Apply();
}

// Yaw and pitch stay as they are. A box of 1 x 2 x 0.5 gives a target height of 1 and a distance
// of 4.8; a zero-sized box falls back to the minimums, with a distance of 0.6.
void EditorCamera::Frame(const Vector3& boxSize) {
    const float extent = std::max({boxSize.x, boxSize.y, boxSize.z, 0.2f});
    target = {0, std::max(boxSize.y, 0.1f) * 0.5f, 0};
    distance = std::clamp(extent * 2.4f, 0.6f, 20.0f);
    Apply();
}

void EditorCamera::Apply() {
    // Stopping short of 90 degrees keeps the view from tipping over the vertical. The clamped
    // value is stored, so dragging past the limit builds up no excess to undo.
    pitch = std::clamp(pitch, -85.0f, 85.0f);
    Platform::Quaternion q = Platform::EulerDegrees(pitch, yaw, 0);
    Platform::Transform& t = GetTransform();
    t.SetRotation(q);
    // The camera sits behind the target along its own forward axis, which keeps the target in the
    // centre of the view.
    t.SetPosition(target - (q * Vector3(0, 0, 1)) * distance);
}

void EditorCamera::LateUpdate() {
    Platform::GestureRecognizer* rec = Platform::GestureRecognizer::Current();
    if (!rec) return;
    const Platform::Pointer* primary = nullptr;
    for (const Platform::Pointer& p : rec->ActivePointers())
        if (p.kind != kMouse || (p.buttons & Platform::PointerButtons::FirstPressed)) primary = &p;
    auto* gizmo = Platform::Gizmo::TransformGizmo::Current();
    if (primary && !pressed_) {
        pressed_ = true;
        // Whether a drag orbits is decided once, from where it was pressed, and holds until
        // release. A drag begun on the UI or a gizmo axis therefore never starts turning the
        // camera after leaving it.
        orbiting_ = !Platform::UI::IsPointerOverUI(primary->pressPosition) &&
                    !(gizmo && (gizmo->Dragging() || gizmo->AxisAt(primary->pressPosition) >= 0));
    } else if (!primary) {
        pressed_ = false;
        orbiting_ = false;
    }
    bool moved = false;
    if (orbiting_ && primary && !(gizmo && gizmo->Dragging())) {
        Vector2 d = rec->FramePointerDelta();
        if (glm::length(d) > 0) {
            yaw += d.x * degreesPerPixel;
            pitch -= d.y * degreesPerPixel;
            moved = true;
        }
    }
    if (float s = rec->FrameScroll(); s != 0 && !Platform::UI::IsPointerOverUI(rec->MousePosition())) {
        // Each scroll unit scales the distance, so steps shrink close up: from 2.2, one unit
        // forward gives 1.98 and one back about 2.44.
        distance = std::clamp(distance * std::pow(0.9f, s), 0.3f, 30.0f);
        moved = true;
    }
    if (moved) Apply();
}
