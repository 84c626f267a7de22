/*
 * Turns raw touch and mouse input into taps, long presses, drags, twists and pinches. Raw calls
 * only append to queue_; Update, run by an Input hook while the component is enabled, drains it
 * through Apply, which keeps the list of held pointers. Pressed, Released and PointerCountChanged
 * move the gesture states, and FrameMovement compares the pointers with the last frame to start
 * and advance transforms. Gestures compete through their states: a long press or a starting
 * transform fails a tap that is still possible. The injector feeds scripted steps into the same
 * queue, so they take the same path as real input.
 */
#include "platform/Gesture.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace Platform {

namespace {

// Shared by all engines, so both users check that the cached recognizer belongs to the engine they
// mean.
Ref<GestureRecognizer> g_cache;

// Pressed flags last as long as the button is held; down and up flags mark a change and are
// cleared at the start of the next Update.
constexpr uint32_t kPressedMask = PointerButtons::FirstPressed | PointerButtons::SecondPressed |
                                  PointerButtons::ThirdPressed;
constexpr uint32_t kDownMask = PointerButtons::FirstDown | PointerButtons::SecondDown | PointerButtons::ThirdDown;
constexpr uint32_t kUpMask = PointerButtons::FirstUp | PointerButtons::SecondUp | PointerButtons::ThirdUp;

// Mouse button 1, 2, 3 (primary, secondary, tertiary) to its flags.
uint32_t PressedFlag(int button) { return button == 2 ? 2u : button == 3 ? 4u : 1u; }
// Any number other than 2 and 3 counts as the first button.
uint32_t DownFlagOf(int button) {
    return button == 2 ? PointerButtons::SecondDown : button == 3 ? PointerButtons::ThirdDown : PointerButtons::FirstDown;
}
uint32_t UpFlagOf(int button) {
    return button == 2 ? PointerButtons::SecondUp : button == 3 ? PointerButtons::ThirdUp : PointerButtons::FirstUp;
}

// A difference of two atan2 angles can jump by a full turn: going from 179 to -179 degrees gives
// -358, which becomes 2.
float WrapDegrees(float d) {
    while (d > 180.0f) d -= 360.0f;
    while (d < -180.0f) d += 360.0f;
    return d;
}

}  // namespace

const std::vector<Pointer>& Gesture::ActivePointers() const {
    // Gives a gesture without a recognizer something to return by reference.
    static const std::vector<Pointer> none;
    return recognizer_ ? recognizer_->ActivePointers() : none;
}

GestureRecognizer::GestureRecognizer() : injector_(std::make_unique<GestureInjector>(*this)) {
    for (Gesture* g : std::initializer_list<Gesture*>{&tap_, &longPress_, &translate_, &rotate_, &zoom_})
        g->recognizer_ = this;
}

GestureRecognizer::~GestureRecognizer() = default;

// Tries the cache, then the engine's live objects, and creates a recognizer when neither has one;
// the call therefore always yields an object.
GestureRecognizer& GestureRecognizer::Of(Engine& engine) {
    if (GestureRecognizer* r = g_cache.Get(); r && !r->IsDestroyed() && &r->Object().GetEngine() == &engine)
        return *r;
    g_cache.Reset();
    for (SceneObject* o : engine.Objects()) {
        if (o->IsDestroyed()) continue;
        if (auto* r = o->GetComponent<GestureRecognizer>()) {
            g_cache = r->MakeRef<GestureRecognizer>();
            return *r;
        }
    }
    SceneObject& o = engine.CreateObject("GestureRecognizer");
    // Without this the next scene load would destroy the recognizer along with the scene's other
    // objects.
    o.SetPersistsAcrossScenes(true);
    GestureRecognizer& r = o.AddComponent<GestureRecognizer>();
    g_cache = r.MakeRef<GestureRecognizer>();
    return r;
}

// Unlike Of, this creates nothing and leaves the cache as it is; the result is null without an
// engine or a recognizer.
GestureRecognizer* GestureRecognizer::Current() {
    Engine* e = Engine::Current();
    if (!e) return nullptr;
    if (GestureRecognizer* r = g_cache.Get(); r && !r->IsDestroyed() && &r->Object().GetEngine() == e) return r;
    for (SceneObject* o : e->Objects())
        if (!o->IsDestroyed())
            if (auto* r = o->GetComponent<GestureRecognizer>()) return r;
    return nullptr;
}

void GestureRecognizer::OnEnable() {
    if (hook_ == 0) {
        Engine& e = Object().GetEngine();
        // The hook captures this, so it has to be gone before the component is freed. The engine
        // disables a component before freeing it, and OnDisable removes the hook.
        hook_ = e.AddHook(Phase::Input, [this, &e] { Update(e.Time()); });
    }
}

void GestureRecognizer::OnDisable() {
    if (hook_ != 0) Object().GetEngine().RemoveHook(hook_);
    hook_ = 0;
}

// --- Raw input ---

void GestureRecognizer::TouchDown(int id, Vector2 p) { queue_.push_back({Event::Type::Down, PointerKind::Touch, id, p}); }
void GestureRecognizer::TouchMove(int id, Vector2 p) { queue_.push_back({Event::Type::Move, PointerKind::Touch, id, p}); }
void GestureRecognizer::TouchUp(int id, Vector2 p) { queue_.push_back({Event::Type::Up, PointerKind::Touch, id, p}); }
// For mouse buttons the id field carries the button number; Apply files the pointer itself under
// kMouseId.
void GestureRecognizer::MouseDown(int b, Vector2 p) { queue_.push_back({Event::Type::Down, PointerKind::Mouse, b, p}); }
void GestureRecognizer::MouseMove(Vector2 p) { queue_.push_back({Event::Type::Move, PointerKind::Mouse, 0, p}); }
void GestureRecognizer::MouseUp(int b, Vector2 p) { queue_.push_back({Event::Type::Up, PointerKind::Mouse, b, p}); }
void GestureRecognizer::Scroll(Vector2 p, float notches) {
    queue_.push_back({Event::Type::Scroll, PointerKind::Mouse, 0, p, notches});
}

// The result points into active_ and is invalid once a pointer is added or removed.
Pointer* GestureRecognizer::Find(int id) {
    for (Pointer& p : active_)
        if (p.id == id) return &p;
    return nullptr;
}

Vector2 GestureRecognizer::Centroid() const {
    // No held pointers would otherwise mean a division by zero.
    if (active_.empty()) return Vector2(0.0f);
    Vector2 sum(0.0f);
    for (const Pointer& p : active_) sum += p.position;
    return sum / static_cast<float>(active_.size());
}

bool GestureRecognizer::PrimaryHeld() const {
    // Any touch counts as primary, a mouse only while its first button is down.
    for (const Pointer& p : active_)
        if (p.kind == PointerKind::Touch || (p.buttons & PointerButtons::FirstPressed)) return true;
    return false;
}

int GestureRecognizer::TouchCount() const {
    return static_cast<int>(std::count_if(active_.begin(), active_.end(),
                                          [](const Pointer& p) { return p.kind == PointerKind::Touch; }));
}

void GestureRecognizer::MoveBy(const Pointer& before, const Pointer& after) {
    // With two or more fingers down the frame delta gets nothing from touch. Mouse movement is
    // added in Apply instead, so it is not counted twice.
    if (before.kind == PointerKind::Touch && TouchCount() == 1) frameDelta_ += after.position - before.position;
    // Measures the distance from the press position, not the length of the path. Failed lasts
    // until all pointers are up, so moving back does not revive the tap.
    if (glm::length(after.position - after.pressPosition) > settings.tapDistance) {
        if (tap_.state_ == TapGesture::State::Possible) tap_.state_ = TapGesture::State::Failed;
        if (longPress_.state_ == LongPressGesture::State::Possible) longPress_.state_ = LongPressGesture::State::Failed;
    }
}

// All events drained in one Update share the same time, namely the engine time of that frame.
void GestureRecognizer::Apply(const Event& e, double now) {
    if (e.type == Event::Type::Scroll) {
        // Counted even when the zoom gesture ignores the wheel below.
        frameScroll_ += e.amount;
        if (zoom_.state_ != TransformGesture::State::Idle && !zoom_.wheel_) return;  // a pinch is running
        zoom_.screenPosition_ = e.position;
        // The first notch opens the gesture with neutral deltas; the change itself follows in
        // Transformed. Update closes it in the first frame without a scroll event.
        if (!zoom_.wheel_) {
            zoom_.wheel_ = true;
            zoom_.state_ = TransformGesture::State::Began;
            zoom_.deltaPosition_ = Vector2(0.0f);
            zoom_.deltaRotation_ = 0;
            zoom_.deltaScale_ = 1;
            zoom_.TransformStarted.Invoke();
        }
        zoom_.wheelThisFrame_ = true;
        // A power keeps steps reversible: with a step of 0.1, two notches give 1.21 and two back
        // give 1/1.21.
        zoom_.deltaScale_ = std::pow(1.0f + settings.wheelZoomStep, e.amount);
        zoom_.Transformed.Invoke();
        return;
    }
    if (e.kind == PointerKind::Mouse) {
        if (e.type == Event::Type::Move) {
            // Counted without a button held as well, since a mouse moves while no pointer is
            // active.
            frameDelta_ += e.position - mousePosition_;
            mousePosition_ = e.position;
            if (Pointer* p = Find(kMouseId)) {
                Pointer before = *p;
                p->position = e.position;
                MoveBy(before, *p);
            }
            return;
        }
        // Numbers outside 1 to 3 are pulled to the nearest valid button.
        int button = std::clamp(e.id, 1, 3);
        if (e.type == Event::Type::Down) {
            // Set without touching frameDelta_, so a press at a new place is not taken for
            // movement.
            mousePosition_ = e.position;
            if (button == 1) primaryDown_ = true;
            // Further buttons join the one mouse pointer, so the pointer count stays at 1 and
            // Pressed is not called again.
            if (Pointer* p = Find(kMouseId)) {
                p->buttons |= PressedFlag(button) | DownFlagOf(button);
                return;
            }
            Pointer p{kMouseId, PointerKind::Mouse, e.position, e.position, PressedFlag(button) | DownFlagOf(button)};
            active_.push_back(p);
            Pressed({p}, now);
            return;
        }
        Pointer* p = Find(kMouseId);
        // A release without a matching press is ignored, for instance after Reset has dropped the
        // pointer.
        if (!p || !(p->buttons & PressedFlag(button))) return;
        p->buttons = (p->buttons & ~PressedFlag(button)) | UpFlagOf(button);
        if (p->buttons & kPressedMask) return;  // another button still holds the pointer
        // Copied before the erase, which makes p invalid; the copy keeps just the up flags.
        Pointer released = *p;
        released.position = e.position;
        released.buttons &= kUpMask;
        active_.erase(active_.begin() + (p - active_.data()));
        Released(released, now);
        return;
    }
    // Touch.
    if (e.type == Event::Type::Down) {
        // A second Down for a finger already held is ignored, so one id does not appear twice in
        // active_.
        if (Find(e.id)) return;
        primaryDown_ = true;
        Pointer p{e.id, PointerKind::Touch, e.position, e.position, PointerButtons::FirstPressed | PointerButtons::FirstDown};
        active_.push_back(p);
        Pressed({p}, now);
        return;
    }
    Pointer* p = Find(e.id);
    if (!p) return;
    Pointer before = *p;
    p->position = e.position;
    // An Up counts as a last move, so a finger that lifts too far from its press position still
    // fails the tap.
    MoveBy(before, *p);
    if (e.type == Event::Type::Up) {
        Pointer released = *p;
        released.buttons = PointerButtons::FirstUp;
        // Removed before Released is called, which judges by the pointers that remain.
        active_.erase(active_.begin() + (p - active_.data()));
        Released(released, now);
    }
}

// Expects the new pointer to be in active_ already, so n includes it. Only the first pointer opens
// a tap or a long press and sets the start time; later ones can merely exceed the limit and fail
// it.
void GestureRecognizer::Pressed(std::vector<Pointer> pressed, double now) {
    for (TransformGesture* g : {&translate_, &rotate_, &zoom_}) g->PointersPressed.Invoke(pressed);
    int n = static_cast<int>(active_.size());
    if (tap_.state_ == TapGesture::State::Idle && n == 1) {
        tap_.state_ = TapGesture::State::Possible;
        tap_.startTime_ = now;
        tap_.pending_.clear();
    } else if (tap_.state_ == TapGesture::State::Possible && n > settings.tapMaxPointers) {
        tap_.state_ = TapGesture::State::Failed;
    }
    if (longPress_.state_ == LongPressGesture::State::Idle && n == 1) {
        longPress_.state_ = LongPressGesture::State::Possible;
        longPress_.startTime_ = now;
    } else if (longPress_.state_ == LongPressGesture::State::Possible && n > settings.longPressMaxPointers) {
        longPress_.state_ = LongPressGesture::State::Failed;
    }
    PointerCountChanged();
}

// A tap is decided when the last pointer leaves. A two-finger tap therefore collects both releases
// and reports one Tapped at the point midway between them.
void GestureRecognizer::Released(const Pointer& released, double now) {
    if (tap_.state_ == TapGesture::State::Possible) tap_.pending_.push_back(released);
    if (active_.empty()) {
        bool tapped = tap_.state_ == TapGesture::State::Possible && now - tap_.startTime_ <= settings.tapTimeLimit;
        // Both states go back to Idle before Tapped is raised, so a handler already finds the
        // recognizer ready for the next press.
        tap_.state_ = TapGesture::State::Idle;
        longPress_.state_ = LongPressGesture::State::Idle;
        if (tapped) {
            tap_.recorded_ = tap_.pending_;
            Vector2 sum(0.0f);
            for (const Pointer& p : tap_.recorded_) sum += p.position;
            // Not a division by zero: a tap that is still possible has just stored this release.
            tap_.screenPosition_ = sum / static_cast<float>(tap_.recorded_.size());
            tap_.Tapped.Invoke();
        }
    }
    PointerCountChanged();
}

// Moves the three transforms between states when the number of held pointers changes. Twist and
// pinch need exactly two pointers, while the range for a drag comes from the settings.
void GestureRecognizer::PointerCountChanged() {
    int n = static_cast<int>(active_.size());
    for (TransformGesture* g : {&translate_, &rotate_, &zoom_}) {
        // A zoom run by the wheel does not depend on pointers; Update calls this again when the
        // wheel stops.
        if (g->wheel_) continue;
        int lo = g->kind_ == TransformKind::Translate ? settings.translateMinPointers : 2;
        int hi = g->kind_ == TransformKind::Translate ? settings.translateMaxPointers : 2;
        using S = TransformGesture::State;
        switch (g->state_) {
            case S::Idle:
                if (n >= lo && n <= hi) {
                    // The sums start from zero here, so movement made with too few pointers does
                    // not count towards the threshold.
                    g->state_ = S::Possible;
                    g->accPosition_ = Vector2(0.0f);
                    g->accRotation_ = 0;
                    g->accScale_ = 1;
                    g->accDistance_ = 0;
                }
                break;
            case S::Possible:
                if (n > hi)
                    g->state_ = S::Failed;
                else if (n < lo)
                    g->state_ = S::Idle;
                break;
            case S::Began:
                // Too many pointers cancel a running gesture, whereas too few complete it.
                if (n > hi) {
                    g->state_ = S::Failed;
                    g->Cancelled.Invoke();
                } else if (n < lo) {
                    // When one of two pinching fingers lifts, the pinch completes but goes to
                    // Failed, and a finger put back does not start a new one until all are up.
                    g->state_ = n == 0 ? S::Idle : S::Failed;
                    g->deltaPosition_ = Vector2(0.0f);
                    g->deltaRotation_ = 0;
                    g->deltaScale_ = 1;
                    g->TransformCompleted.Invoke();
                }
                break;
            case S::Failed:
                if (n == 0) g->state_ = S::Idle;
                break;
        }
    }
}

void GestureRecognizer::FrameMovement(double) {
    // Movement of the pointers present both now and at the last report; pointers that came or
    // went in between do not make the centre jump.
    std::vector<std::pair<Vector2, Vector2>> common;  // (then, now)
    for (const Pointer& p : active_)
        for (const Pointer& q : lastFrame_)
            if (p.id == q.id) common.emplace_back(q.position, p.position);
    Vector2 dPos(0.0f);
    float dRot = 0, dScale = 1, dDist = 0;
    if (!common.empty()) {
        Vector2 a(0.0f), b(0.0f);
        for (auto& [then, now] : common) {
            a += then;
            b += now;
        }
        // The average shift of the shared pointers: if one finger moves by (10, 0) and the other
        // rests, the result is (5, 0).
        dPos = (b - a) / static_cast<float>(common.size());
    }
    // Rotation and scale come from the line between the first two shared pointers; further ones
    // affect the position alone.
    if (common.size() >= 2) {
        Vector2 v0 = common[1].first - common[0].first;
        Vector2 v1 = common[1].second - common[0].second;
        float l0 = glm::length(v0), l1 = glm::length(v1);
        // Two pointers almost on top of each other give no usable direction, and dividing by l0
        // would blow up.
        if (l0 > 1e-3f && l1 > 1e-3f) {
            dRot = WrapDegrees(glm::degrees(std::atan2(v1.y, v1.x) - std::atan2(v0.y, v0.x)));
            // Fingers going from 100 to 120 apart give a scale of 1.2 and a distance of 20. The
            // pinch threshold looks at the distance, the handlers get the scale.
            dScale = l1 / l0;
            dDist = l1 - l0;
        }
    }
    for (TransformGesture* g : {&translate_, &rotate_, &zoom_}) {
        if (g->wheel_) continue;
        using S = TransformGesture::State;
        if (g->state_ == S::Possible) {
            // The sums are signed, so jitter back and forth cancels out and does not creep up to
            // the threshold.
            g->accPosition_ += dPos;
            g->accRotation_ += dRot;
            g->accScale_ *= dScale;
            g->accDistance_ += dDist;
            bool start = g->kind_ == TransformKind::Translate ? glm::length(g->accPosition_) > settings.moveThreshold
                         : g->kind_ == TransformKind::Rotate  ? std::abs(g->accRotation_) > settings.twistThreshold
                                                              : std::abs(g->accDistance_) > settings.pinchThreshold;
            if (!start) continue;
            g->state_ = S::Began;
            // The first report carries everything gathered since Possible, so the movement spent
            // on reaching the threshold is not lost.
            g->deltaPosition_ = g->accPosition_;
            g->deltaRotation_ = g->accRotation_;
            g->deltaScale_ = g->accScale_;
            g->screenPosition_ = Centroid();
            // Without this, lifting the fingers soon after a short drag could also be reported as
            // a tap.
            tap_.state_ = tap_.state_ == TapGesture::State::Possible ? TapGesture::State::Failed : tap_.state_;
            if (longPress_.state_ == LongPressGesture::State::Possible) longPress_.state_ = LongPressGesture::State::Failed;
            g->TransformStarted.Invoke();
        } else if (g->state_ == S::Began) {
            // Each gesture reports only its own kind of change, but the report then carries all
            // three deltas.
            bool moved = g->kind_ == TransformKind::Translate ? dPos != Vector2(0.0f)
                         : g->kind_ == TransformKind::Rotate  ? dRot != 0.0f
                                                              : dScale != 1.0f;
            if (!moved) continue;
            g->deltaPosition_ = dPos;
            g->deltaRotation_ = dRot;
            g->deltaScale_ = dScale;
            g->screenPosition_ = Centroid();
            g->Transformed.Invoke();
        }
    }
    // Must come last. A pointer that is new in this frame is recorded here and starts to
    // contribute in the next one.
    lastFrame_ = active_;
}

void GestureRecognizer::Update(double now) {
    // Runs before the queue is drained, so an injected step takes effect in this same Update.
    injector_->Tick(now);
    frameDelta_ = Vector2(0.0f);
    frameScroll_ = 0;
    primaryDown_ = false;
    zoom_.wheelThisFrame_ = false;
    // Cleared at the start and not at the end, so the rest of the frame can still see which
    // buttons changed.
    for (Pointer& p : active_) p.buttons &= ~(kDownMask | kUpMask);
    while (!queue_.empty()) {
        Event e = queue_.front();
        // Taken off before Apply, because handlers called from there may queue new events or call
        // Reset.
        queue_.pop_front();
        Apply(e, now);
    }
    if (longPress_.state_ == LongPressGesture::State::Possible && !active_.empty() &&
        now - longPress_.startTime_ >= settings.longPressTime) {
        // Recognized lasts until all pointers are up, so one hold raises LongPressed once.
        longPress_.state_ = LongPressGesture::State::Recognized;
        longPress_.screenPosition_ = Centroid();
        if (tap_.state_ == TapGesture::State::Possible) tap_.state_ = TapGesture::State::Failed;
        longPress_.LongPressed.Invoke();
    }
    // Fails a tap that is held too long without waiting for the release; Released checks the limit
    // again for an Up that arrives late in the same frame.
    if (tap_.state_ == TapGesture::State::Possible && now - tap_.startTime_ > settings.tapTimeLimit)
        tap_.state_ = TapGesture::State::Failed;
    FrameMovement(now);
    if (zoom_.wheel_ && !zoom_.wheelThisFrame_) {
        zoom_.wheel_ = false;
        zoom_.state_ = TransformGesture::State::Idle;
        zoom_.deltaScale_ = 1;
        zoom_.TransformCompleted.Invoke();
        // Pointers may have come down while the wheel held the zoom; this lets it pick them up.
        PointerCountChanged();
    }
}

// Only transforms that had begun raise Cancelled; a pending tap or long press ends silently.
// Fingers still on the screen are forgotten, and their moves and releases are ignored until a new
// Down.
void GestureRecognizer::Reset() {
    queue_.clear();
    active_.clear();
    lastFrame_.clear();
    tap_.state_ = TapGesture::State::Idle;
    longPress_.state_ = LongPressGesture::State::Idle;
    for (TransformGesture* g : {&translate_, &rotate_, &zoom_}) {
        bool began = g->state_ == TransformGesture::State::Began;
        g->state_ = TransformGesture::State::Idle;
        g->wheel_ = false;
        if (began) g->Cancelled.Invoke();
    }
}

// --- Injector ---

void GestureInjector::Tap(Vector2 p) {
    int id = NextId();
    // Down and up are separate steps, so the press and the release fall into different frames.
    steps_.push_back({{{id, p}}, {}, {}});
    steps_.push_back({{}, {}, {{id, p}}});
}

void GestureInjector::LongPress(Vector2 p, double seconds) {
    int id = NextId();
    // A negative time stands for the recognizer's own limit. The hold starts counting the frame
    // after the press, so the pointer is down for at least that long before it lifts.
    double hold = seconds >= 0 ? seconds : rec_.settings.longPressTime;
    steps_.push_back({{{id, p}}, {}, {}});
    steps_.push_back({{}, {}, {}, hold});
    steps_.push_back({{}, {}, {{id, p}}});
}

void GestureInjector::Drag(Vector2 from, Vector2 to, int frames, int fingers) {
    frames = std::max(frames, 1);
    fingers = std::max(fingers, 1);
    std::vector<std::pair<int, Vector2>> ids;
    // Fingers sit 30 apart and centred on the path: two at -15 and 15, three at -30, 0 and 30.
    // They keep these offsets, so a drag brings no twist or pinch.
    for (int f = 0; f < fingers; ++f)
        ids.emplace_back(NextId(), Vector2((f - (fingers - 1) * 0.5f) * 30.0f, 0.0f));
    Step down;
    for (auto& [id, off] : ids) down.down.emplace_back(id, from + off);
    steps_.push_back(down);
    for (int i = 1; i <= frames; ++i) {
        Step s;
        // From 0 to 100 in 4 frames gives 25, 50, 75 and 100. The last move reaches the end, so
        // the release adds no movement.
        Vector2 at = from + (to - from) * (static_cast<float>(i) / frames);
        for (auto& [id, off] : ids) s.move.emplace_back(id, at + off);
        steps_.push_back(s);
    }
    Step up;
    for (auto& [id, off] : ids) up.up.emplace_back(id, to + off);
    steps_.push_back(up);
}

void GestureInjector::Pinch(Vector2 center, float fromDistance, float toDistance, int frames) {
    frames = std::max(frames, 1);
    int a = NextId(), b = NextId();
    auto at = [&](float d) {
        // Both fingers move evenly about the centre, which stays put, so a pinch causes next to no
        // drag.
        return std::make_pair(center - Vector2(d * 0.5f, 0.0f), center + Vector2(d * 0.5f, 0.0f));
    };
    auto [a0, b0] = at(fromDistance);
    steps_.push_back({{{a, a0}, {b, b0}}, {}, {}});
    for (int i = 1; i <= frames; ++i) {
        // From 100 to 200 in 4 frames the distances are 125, 150, 175 and 200.
        auto [ai, bi] = at(fromDistance + (toDistance - fromDistance) * (static_cast<float>(i) / frames));
        steps_.push_back({{}, {{a, ai}, {b, bi}}, {}});
    }
    auto [a1, b1] = at(toDistance);
    steps_.push_back({{}, {}, {{a, a1}, {b, b1}}});
}

void GestureInjector::Twist(Vector2 center, float radius, float degrees, int frames) {
    frames = std::max(frames, 1);
    int a = NextId(), b = NextId();
    auto at = [&](float deg) {
        Vector2 r = radius * Vector2(std::cos(glm::radians(deg)), std::sin(glm::radians(deg)));
        // The fingers are opposite each other at a constant distance of twice the radius, so the
        // scale stays about 1.
        return std::make_pair(center - r, center + r);
    };
    auto [a0, b0] = at(0);
    steps_.push_back({{{a, a0}, {b, b0}}, {}, {}});
    for (int i = 1; i <= frames; ++i) {
        // The turn per frame must stay below 180 degrees, because WrapDegrees takes the shorter
        // way round: 270 degrees in a single frame is read as -90.
        auto [ai, bi] = at(degrees * (static_cast<float>(i) / frames));
        steps_.push_back({{}, {{a, ai}, {b, bi}}, {}});
    }
    auto [a1, b1] = at(degrees);
    steps_.push_back({{}, {}, {{a, a1}, {b, b1}}});
}

void GestureInjector::MouseDrag(Vector2 from, Vector2 to, int frames, int button) {
    frames = std::max(frames, 1);
    button = std::clamp(button, 1, 3);
    Step down{{{0, from}}, {}, {}};
    // A button other than 0 makes Tick send the step as mouse input; the pointer id 0 in it is
    // then not used.
    down.mouseButton = button;
    steps_.push_back(down);
    for (int i = 1; i <= frames; ++i) {
        Step s{{}, {{0, from + (to - from) * (static_cast<float>(i) / frames)}}, {}};
        s.mouseButton = button;
        steps_.push_back(s);
    }
    Step up{{}, {}, {{0, to}}};
    up.mouseButton = button;
    steps_.push_back(up);
}

// The 0 frames are raised to 1, so a click takes three steps: down, a move on the spot, and up.
void GestureInjector::MouseClick(Vector2 p, int button) { MouseDrag(p, p, 0, button); }

// Plays at most one step per Update, which spreads a script over frames as real input would be.
void GestureInjector::Tick(double now) {
    if (steps_.empty()) return;
    Step& s = steps_.front();
    if (s.holdSeconds > 0) {
        // The hold is timed from the first Tick that reaches this step, not from when it was
        // queued.
        if (!waiting_) {
            waiting_ = true;
            waitStart_ = now;
        }
        if (now - waitStart_ < s.holdSeconds) return;
        waiting_ = false;
    }
    if (s.mouseButton) {
        for (auto& [id, p] : s.down) rec_.MouseDown(s.mouseButton, p);
        for (auto& [id, p] : s.move) rec_.MouseMove(p);
        for (auto& [id, p] : s.up) rec_.MouseUp(s.mouseButton, p);
    } else {
        for (auto& [id, p] : s.down) rec_.TouchDown(id, p);
        for (auto& [id, p] : s.move) rec_.TouchMove(id, p);
        for (auto& [id, p] : s.up) rec_.TouchUp(id, p);
    }
    // The step is removed once its events are queued; s refers to it and must not be used after
    // this.
    steps_.pop_front();
}

}  // namespace Platform
