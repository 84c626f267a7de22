/*
 * Routes recognised gestures either to the object under the pointer or to the global event bus.
 * OnEnable subscribes to the gestures; their reports go through HandleInputEvent, which picks a
 * Deliver method by event type, and that method builds the real arguments from the gesture. A
 * press records a candidate object, a start turns it into the target of its kind or marks the
 * gesture as global, and updates and the completion follow that choice. Completion or cancellation
 * must clear this state, because a drag, zoom or rotation is not started while its kind still has
 * a target.
 */
#include "input/InputHandler.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/Screen.h"
#include "platform/ui/EventSystem.h"

namespace ArvoTools::Input {

using Platform::Gesture;
using Platform::TransformGesture;
using Platform::Vector2;

namespace {

std::string ClassName(const std::type_info& t) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, so it has to be released with free, not delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(t.name());
}

}  // namespace

// --- InputRedirector ---

void InputRedirector::SetIsInteractable(bool) { Platform::Log::Warning("[InputRedirector] Can't change interactability."); }

IInteractable* InputRedirector::Target() const {
    if (!target_) return nullptr;
    auto* c = dynamic_cast<Platform::Component*>(target_);
    if (c && (!targetLife_ || c->IsDestroyed())) return nullptr;
    return target_;
}

void InputRedirector::SetTarget(IInteractable* target) {
    target_ = target;
    // Dropped first, so that a target which is no component does not keep the previous target's
    // lifetime reference. Such a target is handed out unchecked, and whoever set it must clear it
    // before it dies.
    targetLife_.Reset();
    if (auto* c = dynamic_cast<Platform::Component*>(target)) targetLife_ = c->MakeRef();
}

// --- Static helpers ---

IInteractable* InputHandler::GetInteractableComponent(Platform::Transform* p_transform) {
    // Looks only at the components of this one object, not its parents, and takes the first live
    // interactable in component order.
    if (!p_transform) return nullptr;
    for (const auto& c : p_transform->Object().Components()) {
        if (c->IsDestroyed()) continue;
        auto* interactable = dynamic_cast<IInteractable*>(c.get());
        if (!interactable) continue;
        // A redirector answers for the object even when its target is null: later components are
        // not tried. It is one hop only, so a target that is itself a redirector is returned as it
        // is.
        if (auto* redirector = dynamic_cast<IInputRedirector*>(c.get())) return redirector->Target();
        return interactable;
    }
    return nullptr;
}

bool InputHandler::IsOverUI(Vector2 p) {
    // Points outside the screen count as not over the UI, so a drag that leaves the window is not
    // blocked; the exact edges still count as inside.
    if (p.x < 0 || p.y < 0 || p.x > Platform::Screen::Width() || p.y > Platform::Screen::Height()) return false;
    return Platform::UI::IsPointerOverUI(p);
}

InputButton InputHandler::ButtonFromState(uint32_t state) {
    using namespace Platform::PointerButtons;
    // The whole state is compared, not single bits, so a value that is not exactly one of these
    // gives UNKNOWN.
    switch (state) {
        case FirstPressed:
        case FirstDown:
        case FirstUp:
            return InputButton::PRIMARY;
        case SecondPressed:
        case SecondDown:
        case SecondUp:
            return InputButton::SECONDARY;
        case ThirdPressed:
        case ThirdDown:
        case ThirdUp:
            return InputButton::TERTIARY;
        default:
            return InputButton::UNKNOWN;
    }
}

InputButton InputHandler::GetInputButtonFromGesture(const Gesture& gesture) {
    const auto& active = gesture.ActivePointers();
    if (active.empty()) {
        // A tap is recognised after the finger is lifted: its recorded pointer tells.
        if (auto* tap = dynamic_cast<const Platform::TapGesture*>(&gesture); tap && !tap->RecordedPointers().empty())
            return ButtonFromState(tap->RecordedPointers().front().buttons);
        // Any other gesture whose pointers are gone has no button left to read, so a drag's button
        // is remembered in dragBtn_ at its start.
        return InputButton::UNKNOWN;
    }
    // One pointer reports its own button; with more, the finger count stands in for it: two
    // fingers read as SECONDARY, three as TERTIARY, four as UNKNOWN.
    switch (active.size()) {
        case 1:
            return ButtonFromState(active.front().buttons);
        case 2:
            return InputButton::SECONDARY;
        case 3:
            return InputButton::TERTIARY;
        default:
            return InputButton::UNKNOWN;
    }
}

bool InputHandler::CastRay(Vector2 screenPos, HitInfo& hit) const {
    hit = HitInfo{};
    Platform::Camera* cam = Platform::Camera::Main();
    if (!cam) return false;
    return Platform::Physics::Raycast(cam->ScreenPointToRay(screenPos), hit);
}

// --- Subscriptions ---

void InputHandler::Subscribe(TransformGesture* g, Kind kind) {
    if (!g) return;
    auto add = [this](Platform::Signal<>& s, std::function<void()> fn) { subs_.push_back(s.Add(std::move(fn))); };
    // Makes one placeholder event per phase (0 start, 1 update, 2 completion). Only its type
    // matters: HandleInputEvent dispatches on it, and the Deliver methods build fresh arguments.
    // The zoom placeholder uses scale 1 because the constructor subtracts 1, leaving a delta of 0.
    auto proto = [kind](int phase) -> std::unique_ptr<InputEvent> {
        HitInfo none;
        Vector2 z(0.0f);
        switch (kind) {
            case Kind::Drag:
                if (phase == 0) return std::make_unique<DragStartedEventArgs>(z, InputButton::UNKNOWN, none);
                if (phase == 1) return std::make_unique<DraggedEventArgs>(z, InputButton::UNKNOWN, none);
                return std::make_unique<DragCompletedEventArgs>(z, InputButton::UNKNOWN, none);
            case Kind::Rotate:
                if (phase == 0) return std::make_unique<RotateStartedEventArgs>(0.0f, InputButton::UNKNOWN, none);
                if (phase == 1) return std::make_unique<RotatedEventArgs>(0.0f, InputButton::UNKNOWN, none);
                return std::make_unique<RotateCompletedEventArgs>(0.0f, InputButton::UNKNOWN, none);
            case Kind::Zoom:
                if (phase == 0) return std::make_unique<ZoomStartedEventArgs>(1.0f, InputButton::UNKNOWN, none);
                if (phase == 1) return std::make_unique<ZoomedEventArgs>(1.0f, InputButton::UNKNOWN, none);
                return std::make_unique<ZoomCompletedEventArgs>(1.0f, InputButton::UNKNOWN, none);
        }
        return nullptr;
    };
    for (int phase = 0; phase < 3; ++phase) {
        std::shared_ptr<InputEvent> p = proto(phase);
        Platform::Signal<>& s = phase == 0 ? g->TransformStarted : phase == 1 ? g->Transformed : g->TransformCompleted;
        // p is a shared_ptr because std::function needs a copyable callable; the copy in the
        // lambda keeps the placeholder alive as long as the handler.
        add(s, [this, g, p] { HandleInputEvent(*p, *g); });
    }
    // The target of this kind is let go without a call to it; only the global listeners of a
    // running gesture are told.
    add(g->Cancelled, [this, g, kind] {
        // The candidate goes too: held on, it would take the next gesture wherever that starts.
        candidate_.Reset();
        switch (kind) {
            case Kind::Drag:
                dragTarget_.Reset();
                dragBtn_ = InputButton::UNKNOWN;
                break;
            case Kind::Zoom:
                zoomTarget_.Reset();
                break;
            case Kind::Rotate:
                rotateTarget_.Reset();
                break;
        }
        // The global listeners of a running gesture hear its end as a completion: without it
        // the camera would go on dragging into the next gesture.
        if (GlobalGesture(kind)) {
            GlobalGesture(kind) = false;
            HitInfo none;
            switch (kind) {
                case Kind::Drag:
                    SendGlobalInputEvent<DragCompletedEventArgs>(*g, none, false, true);
                    break;
                case Kind::Zoom:
                    SendGlobalInputEvent<ZoomCompletedEventArgs>(*g, none, false, true);
                    break;
                case Kind::Rotate:
                    SendGlobalInputEvent<RotateCompletedEventArgs>(*g, none, false, true);
                    break;
            }
        }
    });
    subs_.push_back(g->PointersPressed.Add([this](const std::vector<Platform::Pointer>& p) { SearchCandidate(p); }));
}

void InputHandler::OnEnable() {
    auto& rec = Platform::GestureRecognizer::Of(Object().GetEngine());
    recognizer_ = rec.MakeRef<Platform::GestureRecognizer>();
    if (!tapGesture) tapGesture = &rec.Tap();
    if (!longPressGesture) longPressGesture = &rec.LongPress();
    if (!translateGesture) translateGesture = &rec.Translate();
    if (!rotateGesture) rotateGesture = &rec.Rotate();
    if (!zoomGesture) zoomGesture = &rec.Zoom();
    if (tapGesture) {
        auto* g = tapGesture;
        subs_.push_back(g->Tapped.Add([this, g] {
            HandleInputEvent(TappedEventArgs(InputButton::UNKNOWN, HitInfo{}), *g);
        }));
    }
    if (longPressGesture) {
        auto* g = longPressGesture;
        subs_.push_back(g->LongPressed.Add([this, g] {
            HandleInputEvent(LongPressEventArgs(InputButton::UNKNOWN, HitInfo{}), *g);
        }));
    }
    Subscribe(translateGesture, Kind::Drag);
    Subscribe(rotateGesture, Kind::Rotate);
    Subscribe(zoomGesture, Kind::Zoom);
}

// OnEnable adds a full set of subscriptions each time, so they are dropped here; otherwise a
// second enable would have each gesture delivered twice.
void InputHandler::OnDisable() { subs_.clear(); }

// --- Dispatch ---

void InputHandler::SearchCandidate(const std::vector<Platform::Pointer>& pressed) {
    // An existing candidate wins, so a second finger landing on another object does not change who
    // gets the gesture.
    if (candidate_ || pressed.empty()) return;
    HitInfo hit;
    if (CastRay(pressed.front().position, hit)) candidate_ = InterfaceRef<IInteractable>(GetInteractableComponent(hit.transform));
}

// Dispatches on the dynamic type; the event's own values are not read. A drag, zoom or rotation
// event needs a TransformGesture with it, or it matches no branch and ends in the error log.
void InputHandler::HandleInputEvent(const InputEvent& e, const Gesture& gesture) {
    auto* tg = dynamic_cast<const TransformGesture*>(&gesture);
    if (dynamic_cast<const TappedEventArgs*>(&e)) {
        DeliverTap(gesture);
        // The press before a tap may have set a candidate that the tap does not use; left in place
        // it would take the next gesture.
        candidate_.Reset();
    } else if (dynamic_cast<const LongPressEventArgs*>(&e)) {
        DeliverLongPress(gesture);
        candidate_.Reset();
    } else if (tg && dynamic_cast<const DragStartedEventArgs*>(&e)) {
        // The old target stays and goes on receiving updates; only the new start is dropped.
        if (dragTarget_)
            Platform::Log::Warning("trying to start a new drag action without completing old one.");
        else
            DeliverStart(Kind::Drag, *tg);
    } else if (tg && dynamic_cast<const ZoomStartedEventArgs*>(&e)) {
        if (zoomTarget_)
            Platform::Log::Warning("trying to start a new zoom action without copleting the old one.");
        else
            DeliverStart(Kind::Zoom, *tg);
    } else if (tg && dynamic_cast<const RotateStartedEventArgs*>(&e)) {
        if (rotateTarget_)
            Platform::Log::Warning("trying to start a new rotate action witout completing the old one.");
        else
            DeliverStart(Kind::Rotate, *tg);
    } else if (tg && dynamic_cast<const DraggedEventArgs*>(&e)) {
        DeliverUpdate(Kind::Drag, *tg);
    } else if (tg && dynamic_cast<const ZoomedEventArgs*>(&e)) {
        DeliverUpdate(Kind::Zoom, *tg);
    } else if (tg && dynamic_cast<const RotatedEventArgs*>(&e)) {
        DeliverUpdate(Kind::Rotate, *tg);
    } else if (tg && dynamic_cast<const DragCompletedEventArgs*>(&e)) {
        DeliverCompletion(Kind::Drag, *tg);
        candidate_.Reset();
    } else if (tg && dynamic_cast<const ZoomCompletedEventArgs*>(&e)) {
        DeliverCompletion(Kind::Zoom, *tg);
        candidate_.Reset();
    } else if (tg && dynamic_cast<const RotateCompletedEventArgs*>(&e)) {
        DeliverCompletion(Kind::Rotate, *tg);
        candidate_.Reset();
    } else {
        Platform::Log::Error("ArvoTools.Input.InputHandler: Unknown type of InputEvent (" + ClassName(typeid(e)) + ")");
    }
}

void InputHandler::DeliverTap(const Gesture& g) {
    if (IsOverUI(g.ScreenPosition())) return;
    HitInfo hit;
    CastRay(g.ScreenPosition(), hit);
    // Taps use what lies under the pointer now, not the candidate of the press.
    IInteractable* target = hit ? GetInteractableComponent(hit.transform) : nullptr;
    if (target && target->IsInteractable()) {
        if (auto* t = dynamic_cast<ITappable*>(target); t && t->IsTappable()) {
            TappedEventArgs args(GetInputButtonFromGesture(g), hit);
            t->Tapped(args);
            // A consumed tap is also raised globally with HasConsumer true, so listeners can tell
            // a tap on an object from one on empty ground, which arrives with false.
            SendGlobalInputEvent<TappedEventArgs>(g, hit, true);
            return;
        }
    }
    SendGlobalInputEvent<TappedEventArgs>(g, hit, false);
}

void InputHandler::DeliverLongPress(const Gesture& g) {
    if (IsOverUI(g.ScreenPosition())) return;
    HitInfo hit;
    CastRay(g.ScreenPosition(), hit);
    IInteractable* target = hit ? GetInteractableComponent(hit.transform) : nullptr;
    if (target && target->IsInteractable()) {
        if (auto* t = dynamic_cast<ILongPressable*>(target); t && t->IsLongPressable()) {
            LongPressEventArgs args(GetInputButtonFromGesture(g), hit);
            t->LongPressed(args);
            // Unlike a tap, a long press taken by an object is not raised globally.
            return;
        }
    }
    SendGlobalInputEvent<LongPressEventArgs>(g, hit, false);
}

void InputHandler::DeliverStart(Kind kind, const TransformGesture& g) {
    // Lowered first, so a start over the UI leaves the gesture neither targeted nor global, and
    // its updates are dropped.
    GlobalGesture(kind) = false;
    if (IsOverUI(g.ScreenPosition())) return;
    HitInfo hit;  // stays empty unless the ray is cast here
    // The candidate comes from where the finger went down; a gesture recognised after the pointer
    // has slid off that object still goes to it. The ray is only the fallback.
    if (!candidate_) {
        if (CastRay(g.ScreenPosition(), hit)) candidate_ = InterfaceRef<IInteractable>(GetInteractableComponent(hit.transform));
    }
    IInteractable* c = candidate_.Get();
    bool able = c && c->IsInteractable();
    switch (kind) {
        case Kind::Drag:
            if (auto* d = dynamic_cast<IDraggable*>(c); able && d && d->IsDraggable()) {
                // Target and button are stored and the candidate cleared before the call, so
                // DragStarted runs with the handler's state complete. Another kind starting later
                // in the same touch has to find its object with a new ray.
                dragTarget_ = InterfaceRef<IDraggable>(d);
                dragBtn_ = GetInputButtonFromGesture(g);
                DragStartedEventArgs args(g.DeltaPosition(), dragBtn_, hit);
                candidate_.Reset();
                d->DragStarted(args);
                return;
            }
            // The candidate is kept here, so a zoom or rotation starting in the same touch can
            // still claim that object.
            GlobalGesture(Kind::Drag) = SendGlobalInputEvent<DragStartedEventArgs>(g, hit, false);
            return;
        case Kind::Zoom:
            if (auto* z = dynamic_cast<IZoomable*>(c); able && z && z->IsZoomable()) {
                zoomTarget_ = InterfaceRef<IZoomable>(z);
                // An object hears a zoom as PRIMARY, while the global event reads the pointers and
                // gives SECONDARY for two fingers. A scale of 1.25 arrives as ZoomDelta 0.25.
                ZoomStartedEventArgs args(g.DeltaScale(), InputButton::PRIMARY, hit);
                candidate_.Reset();
                z->ZoomStarted(args);
                return;
            }
            GlobalGesture(Kind::Zoom) = SendGlobalInputEvent<ZoomStartedEventArgs>(g, hit, false);
            return;
        case Kind::Rotate:
            if (auto* r = dynamic_cast<IRotatable*>(c); able && r && r->IsRotatable()) {
                rotateTarget_ = InterfaceRef<IRotatable>(r);
                RotateStartedEventArgs args(g.DeltaRotation(), InputButton::PRIMARY, hit);
                candidate_.Reset();
                r->RotateStarted(args);
                return;
            }
            GlobalGesture(Kind::Rotate) = SendGlobalInputEvent<RotateStartedEventArgs>(g, hit, false);
            return;
    }
}

void InputHandler::DeliverUpdate(Kind kind, const TransformGesture& g) {
    HitInfo hit;
    switch (kind) {
        case Kind::Drag:
            if (IDraggable* d = dragTarget_.Get()) {
                CastRay(g.ScreenPosition(), hit);
                DraggedEventArgs args(g.DeltaPosition(), dragBtn_, hit);
                d->Dragged(args);
            } else if (GlobalGesture(Kind::Drag)) {
                // Raised even over the UI, so a camera drag does not stall when it crosses a
                // panel. No ray is cast, so the hit stays empty.
                SendGlobalInputEvent<DraggedEventArgs>(g, hit, false, true);
            }
            return;
        case Kind::Zoom:
            if (IZoomable* z = zoomTarget_.Get()) {
                CastRay(g.ScreenPosition(), hit);
                ZoomedEventArgs args(g.DeltaScale(), InputButton::PRIMARY, hit);
                z->Zoomed(args);
            } else if (GlobalGesture(Kind::Zoom)) {
                SendGlobalInputEvent<ZoomedEventArgs>(g, hit, false, true);
            }
            return;
        case Kind::Rotate:
            if (IRotatable* r = rotateTarget_.Get()) {
                CastRay(g.ScreenPosition(), hit);
                RotatedEventArgs args(g.DeltaRotation(), InputButton::PRIMARY, hit);
                r->Rotated(args);
            } else if (GlobalGesture(Kind::Rotate)) {
                SendGlobalInputEvent<RotatedEventArgs>(g, hit, false, true);
            }
            return;
    }
}

void InputHandler::DeliverCompletion(Kind kind, const TransformGesture& g) {
    HitInfo hit;
    switch (kind) {
        case Kind::Drag:
            if (IDraggable* d = dragTarget_.Get()) {
                CastRay(g.ScreenPosition(), hit);
                DragCompletedEventArgs args(g.DeltaPosition(), dragBtn_, hit);
                // The target is released before the call, so a new drag can start even from inside
                // DragCompleted; d still points to the object.
                dragTarget_.Reset();
                dragBtn_ = InputButton::UNKNOWN;
                d->DragCompleted(args);
            } else {
                dragTarget_.Reset();
                // A gesture whose start went global ends for its listeners wherever it ends.
                const bool wasGlobal = GlobalGesture(Kind::Drag);
                GlobalGesture(Kind::Drag) = false;
                // A start held back by the UI leaves wasGlobal false; its completion is then
                // raised only if the pointer ends off the UI.
                SendGlobalInputEvent<DragCompletedEventArgs>(g, hit, false, wasGlobal);
            }
            return;
        case Kind::Zoom:
            if (IZoomable* z = zoomTarget_.Get()) {
                CastRay(g.ScreenPosition(), hit);
                ZoomCompletedEventArgs args(g.DeltaScale(), InputButton::PRIMARY, hit);
                zoomTarget_.Reset();
                z->ZoomCompleted(args);
            } else {
                zoomTarget_.Reset();
                // A gesture whose start went global ends for its listeners wherever it ends.
                const bool wasGlobal = GlobalGesture(Kind::Zoom);
                GlobalGesture(Kind::Zoom) = false;
                SendGlobalInputEvent<ZoomCompletedEventArgs>(g, hit, false, wasGlobal);
            }
            return;
        case Kind::Rotate:
            if (IRotatable* r = rotateTarget_.Get()) {
                CastRay(g.ScreenPosition(), hit);
                RotateCompletedEventArgs args(g.DeltaRotation(), InputButton::PRIMARY, hit);
                rotateTarget_.Reset();
                r->RotateCompleted(args);
            } else {
                // Get gave no object, but the reference is reset all the same so that it cannot
                // block the next start.
                rotateTarget_.Reset();
                // A gesture whose start went global ends for its listeners wherever it ends.
                const bool wasGlobal = GlobalGesture(Kind::Rotate);
                GlobalGesture(Kind::Rotate) = false;
                SendGlobalInputEvent<RotateCompletedEventArgs>(g, hit, false, wasGlobal);
            }
            return;
    }
}

// Raises an event of type E on the bus and returns whether it went out, which a start stores as
// the gesture's global flag. evenOverUI skips the UI check for gestures that already started
// globally.
template <class E>
bool InputHandler::SendGlobalInputEvent(const Gesture& g, const HitInfo& hit, bool hasConsumer, bool evenOverUI) {
    if (!evenOverUI && IsOverUI(g.ScreenPosition())) return false;
    InputButton btn = GetInputButtonFromGesture(g);
    auto* tg = dynamic_cast<const TransformGesture*>(&g);
    // if constexpr is needed because the event classes take different constructor arguments: only
    // the branch that fits E is compiled. A gesture without deltas gets neutral values, scale 1
    // giving ZoomDelta 0; a drag of 30 pixels is stored as 3.
    auto make = [&]() -> E {
        if constexpr (std::is_base_of_v<DragEventArgs, E>)
            return E(tg ? tg->DeltaPosition() : Vector2(0.0f), btn, hit);
        else if constexpr (std::is_base_of_v<ZoomEventArgs, E>)
            return E(tg ? tg->DeltaScale() : 1.0f, btn, hit);
        else if constexpr (std::is_base_of_v<RotateEventArgs, E>)
            return E(tg ? tg->DeltaRotation() : 0.0f, btn, hit);
        else
            return E(btn, hit);
    };
    E e = make();
    e.HasConsumer = hasConsumer;
    GlobalEvents::GlobalEventsManager::Raise(e);
    return true;
}

}  // namespace ArvoTools::Input
