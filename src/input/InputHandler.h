#pragma once
// Turns the recogniser's gestures into typed input events (InputEvents.h).
//
// An event goes to the interactable object under the pointer when that object takes the kind
// (Interactable.h), or else is raised on the event bus as a global input event with
// HasConsumer false; a consumed tap is raised globally too, with HasConsumer true. Drags,
// twists and pinches that start on an able object stay with it until they complete or are
// cancelled. Nothing is sent for a tap, long press or start over the UI.
//
// One per scene (a scene singleton); enabling subscribes to the gestures, disabling
// unsubscribes. Main thread only: events arrive from the recogniser inside the engine's Input
// phase, and global events reach their observers before the handler returns.
#include <optional>
#include <vector>

#include "core/SceneSingleton.h"
#include "input/Interactable.h"
#include "platform/Gesture.h"

namespace ArvoTools::Input {

// An interface pointer that notices when the component behind it is destroyed.
template <class T>
class InterfaceRef {
public:
    InterfaceRef() = default;
    explicit InterfaceRef(T* p) : ptr_(p) {
        if (auto* c = dynamic_cast<Platform::Component*>(p)) {
            life_ = c->MakeRef();
            component_ = c;
        }
    }
    T* Get() const {
        if (!ptr_) return nullptr;
        // A component that is gone may be freed: its life ends first, and nothing of the
        // pointer is touched after that (not even a cast).
        if (component_ && (!life_ || component_->IsDestroyed())) return nullptr;
        return ptr_;
    }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() {
        ptr_ = nullptr;
        component_ = nullptr;
        life_.Reset();
    }

private:
    T* ptr_ = nullptr;
    Platform::Component* component_ = nullptr;
    Platform::Ref<Platform::Component> life_;
};

class InputHandler : public ArvoTools::Util::SceneSingleton<InputHandler> {
public:
    // The recogniser's gestures; left null, the engine's recogniser gives them at enable.
    Platform::TapGesture* tapGesture = nullptr;
    Platform::LongPressGesture* longPressGesture = nullptr;
    Platform::TransformGesture* translateGesture = nullptr;
    Platform::TransformGesture* rotateGesture = nullptr;
    Platform::TransformGesture* zoomGesture = nullptr;

    bool HasInteractionTarget() const { return dragTarget_ || rotateTarget_ || zoomTarget_; }
    IInteractable* Candidate() const { return candidate_.Get(); }
    IDraggable* DragTarget() const { return dragTarget_.Get(); }
    IRotatable* RotateTarget() const { return rotateTarget_.Get(); }
    IZoomable* ZoomTarget() const { return zoomTarget_.Get(); }
    InputButton DragButton() const { return dragBtn_; }

    // The interactable on that very object; a redirector's target instead (one step).
    static IInteractable* GetInteractableComponent(Platform::Transform* p_transform);
    // Inside the screen and over a UI element that takes the pointer.
    static bool IsOverUI(Platform::Vector2 screenPos);
    static InputButton GetInputButtonFromGesture(const Platform::Gesture& gesture);
    // Maps a pointer's button state when it is exactly one of the known values.
    static InputButton ButtonFromState(uint32_t state);

    // Routes one event of the prototype's class for the gesture (the gesture callbacks call this;
    // tests may too). An event of another class is logged as an error.
    void HandleInputEvent(const InputEvent& prototype, const Platform::Gesture& gesture);

    void OnEnable() override;
    void OnDisable() override;

private:
    enum class Kind { Drag, Rotate, Zoom };
    bool CastRay(Platform::Vector2 screenPos, HitInfo& hit) const;
    void SearchCandidate(const std::vector<Platform::Pointer>& pressed);
    void DeliverTap(const Platform::Gesture& g);
    void DeliverLongPress(const Platform::Gesture& g);
    void DeliverStart(Kind kind, const Platform::TransformGesture& g);
    void DeliverUpdate(Kind kind, const Platform::TransformGesture& g);
    void DeliverCompletion(Kind kind, const Platform::TransformGesture& g);
    template <class E>
    // Raised on the input channel; nothing over the user interface unless evenOverUI. Whether
    // it was raised.
    bool SendGlobalInputEvent(const Platform::Gesture& g, const HitInfo& hit, bool hasConsumer, bool evenOverUI = false);
    void Subscribe(Platform::TransformGesture* g, Kind kind);

    InterfaceRef<IInteractable> candidate_;
    InterfaceRef<IDraggable> dragTarget_;
    InputButton dragBtn_ = InputButton::UNKNOWN;
    // Per kind: the running gesture's start went to the global listeners (it began off the UI
    // and no object took it). Its updates, its completion and its cancellation then reach them
    // wherever the finger is, so a listener such as the camera never stays mid-drag; a gesture
    // that began over the UI sends them nothing.
    bool globalGesture_[3] = {false, false, false};
    bool& GlobalGesture(Kind kind) { return globalGesture_[static_cast<int>(kind)]; }
    InterfaceRef<IRotatable> rotateTarget_;
    InterfaceRef<IZoomable> zoomTarget_;

    std::vector<Platform::Connection> subs_;  // to the gestures, while enabled
    Platform::Ref<Platform::GestureRecognizer> recognizer_;  // owner of the subscribed gestures
};

}  // namespace ArvoTools::Input
