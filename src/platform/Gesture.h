#pragma once
// Gestures from touch and mouse: tap, long press, and the screen-transform gestures
// translate (one or more fingers), twist and pinch.
//
//   auto& rec = Platform::GestureRecognizer::Of(engine);     // one per engine, made on demand
//   tapped_ = rec.Tap().Tapped.Add([&] { use(rec.Tap().ScreenPosition()); });
//   moved_ = rec.Translate().Transformed.Add([&] { move(rec.Translate().DeltaPosition()); });
//
// Raw input arrives as pointer presses, moves and releases (from SDL through HandleSdlEvent,
// or from GestureInjector for scripted runs and tests) and is queued; once per frame, in the
// engine's Input phase, the recogniser works through the queue and then reports movement:
// each transform gesture reports at most once per frame, with the movement since its
// previous report. All notifications are on the main thread, inside that phase.
//
// Screen points are pixels, origin bottom-left, y up (SDL's top-left points are flipped on
// the way in). On desktop the mouse is one pointer while any of its buttons is held; its
// buttons show in the pointer's button state, and the scroll wheel drives the pinch gesture
// (each notch a scale factor of 1 + wheelZoomStep, reported started, transformed, and
// completed in the first frame without wheel input).
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Signal.h"

union SDL_Event;

namespace Platform {

class Engine;

// A pointer's button state: a set of these flags. "Down" and "Up" are set only in the frame
// in which the button went down or up; "Pressed" while it is held.
namespace PointerButtons {
constexpr uint32_t FirstPressed = 1;
constexpr uint32_t SecondPressed = 2;
constexpr uint32_t ThirdPressed = 4;
constexpr uint32_t FirstDown = 2048;
constexpr uint32_t FirstUp = 4096;
constexpr uint32_t SecondDown = 8192;
constexpr uint32_t SecondUp = 16384;
constexpr uint32_t ThirdDown = 32768;
constexpr uint32_t ThirdUp = 65536;
}  // namespace PointerButtons

enum class PointerKind { Touch, Mouse };

struct Pointer {
    int id = 0;
    PointerKind kind = PointerKind::Touch;
    Vector2 position{0.0f};
    Vector2 pressPosition{0.0f};
    uint32_t buttons = 0;
};

// Thresholds; screen distances in pixels, times in seconds.
struct GestureSettings {
    double longPressTime = 1.0;
    float tapDistance = 20.0f;      // a tap or long press fails once a pointer moves this far
    double tapTimeLimit = 0.75;     // a press held longer is no tap
    int tapMaxPointers = 3;
    int longPressMaxPointers = 1;
    float moveThreshold = 10.0f;    // translate starts after this much movement
    float twistThreshold = 5.0f;    // degrees before a twist starts
    float pinchThreshold = 10.0f;   // change of finger distance before a pinch starts
    int translateMinPointers = 1;
    int translateMaxPointers = 3;
    float wheelZoomStep = 0.1f;
};

class Gesture {
public:
    virtual ~Gesture() = default;
    // Where the gesture is: the centre of its pointers (kept after they are released).
    Vector2 ScreenPosition() const { return screenPosition_; }
    // The pointers touching now (empty after release).
    const std::vector<Pointer>& ActivePointers() const;

protected:
    friend class GestureRecognizer;
    class GestureRecognizer* recognizer_ = nullptr;
    Vector2 screenPosition_{0.0f};
};

class TapGesture final : public Gesture {
public:
    Signal<> Tapped;
    // The pointers as they were released (with their "Up" button flags).
    const std::vector<Pointer>& RecordedPointers() const { return recorded_; }

private:
    friend class GestureRecognizer;
    enum class State { Idle, Possible, Failed } state_ = State::Idle;
    double startTime_ = 0;
    std::vector<Pointer> recorded_;
    std::vector<Pointer> pending_;
};

class LongPressGesture final : public Gesture {
public:
    Signal<> LongPressed;

private:
    friend class GestureRecognizer;
    enum class State { Idle, Possible, Recognized, Failed } state_ = State::Idle;
    double startTime_ = 0;
};

enum class TransformKind { Translate, Rotate, Scale };

class TransformGesture final : public Gesture {
public:
    explicit TransformGesture(TransformKind kind) : kind_(kind) {}
    TransformKind Kind() const { return kind_; }
    Signal<> TransformStarted, Transformed, TransformCompleted, Cancelled;
    // The pointers that were just pressed.
    Signal<const std::vector<Pointer>&> PointersPressed;

    // Since the previous report: movement of the pointers' centre (pixels), twist (degrees,
    // counter-clockwise positive), and scale factor of the distance between the first two.
    Vector2 DeltaPosition() const { return deltaPosition_; }
    float DeltaRotation() const { return deltaRotation_; }
    float DeltaScale() const { return deltaScale_; }
    bool IsActive() const { return state_ == State::Began; }

private:
    friend class GestureRecognizer;
    enum class State { Idle, Possible, Began, Failed } state_ = State::Idle;
    TransformKind kind_;
    Vector2 deltaPosition_{0.0f};
    float deltaRotation_ = 0;
    float deltaScale_ = 1;
    // Accumulated since the last report (or since the gesture became possible).
    Vector2 accPosition_{0.0f};
    float accRotation_ = 0;
    float accScale_ = 1;
    float accDistance_ = 0;
    bool moved_ = false;
    bool wheel_ = false;       // driven by the scroll wheel
    bool wheelThisFrame_ = false;
};

class GestureInjector;

// Owns the pointers and the five gestures of one engine; lives on a hidden persistent object.
class GestureRecognizer final : public Component {
public:
    GestureRecognizer();
    ~GestureRecognizer() override;

    static GestureRecognizer& Of(Engine& engine);
    // The recogniser of Engine::Current(), or null when it has none yet.
    static GestureRecognizer* Current();

    GestureSettings settings;

    TapGesture& Tap() { return tap_; }
    LongPressGesture& LongPress() { return longPress_; }
    TransformGesture& Translate() { return translate_; }
    TransformGesture& Rotate() { return rotate_; }
    TransformGesture& Zoom() { return zoom_; }
    GestureInjector& Injector() { return *injector_; }
    const GestureInjector& Injector() const { return *injector_; }

    // --- Raw input (queued until the next Update) ---
    // Touch: one pointer per finger id. Mouse: button 1, 2 or 3 on the single mouse pointer.
    void TouchDown(int id, Vector2 position);
    void TouchMove(int id, Vector2 position);
    void TouchUp(int id, Vector2 position);
    void MouseDown(int button, Vector2 position);
    void MouseMove(Vector2 position);
    void MouseUp(int button, Vector2 position);
    void Scroll(Vector2 position, float notches);  // positive: away from the user (zoom in)
    // SDL's window events; the window size flips and scales its points.
    void HandleSdlEvent(const SDL_Event& event, int windowWidth, int windowHeight);

    // Works through the queued input; the Input phase calls this once per frame.
    void Update(double now);
    // Forgets every pointer and gesture in progress (a cancelled transform says so).
    void Reset();

    const std::vector<Pointer>& ActivePointers() const { return active_; }
    // Raw input queued for the next Update.
    bool HasPendingInput() const { return !queue_.empty(); }
    // Per frame, after Update: the mouse's (or the single touch's) movement in pixels, the
    // wheel's notches, whether the primary button or a touch is held or went down.
    Vector2 FramePointerDelta() const { return frameDelta_; }
    float FrameScroll() const { return frameScroll_; }
    bool PrimaryHeld() const;
    bool PrimaryWentDown() const { return primaryDown_; }
    int TouchCount() const;
    Vector2 MousePosition() const { return mousePosition_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Event {
        enum class Type { Down, Move, Up, Scroll } type;
        PointerKind kind;
        int id;  // finger id, or mouse button
        Vector2 position;
        float amount = 0;
    };
    static constexpr int kMouseId = -1;
    void Apply(const Event& e, double now);
    void Pressed(std::vector<Pointer> pressed, double now);
    void Released(const Pointer& released, double now);
    void PointerCountChanged();
    void FrameMovement(double now);
    void EndFrame();
    Pointer* Find(int id);
    Vector2 Centroid() const;
    void MoveBy(const Pointer& before, const Pointer& after);

    TapGesture tap_;
    LongPressGesture longPress_;
    TransformGesture translate_{TransformKind::Translate};
    TransformGesture rotate_{TransformKind::Rotate};
    TransformGesture zoom_{TransformKind::Scale};
    std::unique_ptr<GestureInjector> injector_;
    std::deque<Event> queue_;
    std::vector<Pointer> active_;
    // Pointer positions at the last movement report, per id.
    std::vector<Pointer> lastFrame_;
    Vector2 frameDelta_{0.0f};
    float frameScroll_ = 0;
    bool primaryDown_ = false;
    Vector2 mousePosition_{0.0f};
    int hook_ = 0;
};

// Scripted gestures at screen points, fed through the recogniser frame by frame as touches
// (ids from 1000 up). Each call queues its steps after those already queued.
class GestureInjector {
public:
    explicit GestureInjector(GestureRecognizer& r) : rec_(r) {}
    void Tap(Vector2 p);
    // Holds for the settings' long-press time (or `seconds`) plus one frame, then releases.
    void LongPress(Vector2 p, double seconds = -1);
    // Down at `from`, `frames` moves to `to`, then up; `fingers` side by side, 30 px apart.
    void Drag(Vector2 from, Vector2 to, int frames, int fingers = 1);
    // Two fingers on a line through `center`, from one distance apart to another.
    void Pinch(Vector2 center, float fromDistance, float toDistance, int frames);
    // Two fingers `radius` from `center`, turned counter-clockwise by `degrees`.
    void Twist(Vector2 center, float radius, float degrees, int frames);
    // The mouse: button (1 primary, 2 secondary, 3 middle) down at `from`, `frames` moves to
    // `to`, then up; a click is the same without moves.
    void MouseDrag(Vector2 from, Vector2 to, int frames, int button = 1);
    void MouseClick(Vector2 p, int button = 1);
    bool Busy() const { return !steps_.empty(); }
    // Runs this frame's step, before the recogniser's Update.
    void Tick(double now);

private:
    struct Step {
        std::vector<std::pair<int, Vector2>> down, move, up;
        double holdSeconds = 0;  // wait this long after the previous step before running
        int mouseButton = 0;     // not 0: the steps are the mouse's, with this button
    };
    int NextId() { return nextId_++; }
    GestureRecognizer& rec_;
    std::deque<Step> steps_;
    double lastStep_ = 0;
    bool waiting_ = false;
    double waitStart_ = 0;
    int nextId_ = 1000;
};

}  // namespace Platform
