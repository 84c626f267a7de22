#pragma once
// The engine: owns the scene objects, the time, the waits and the frame loop.
// Everything runs on the main thread. RunFrame() runs one frame's phases in
// this fixed order:
//   1. Input hooks
//   2. Fixed steps of 0.02 s of frame time (FixedUpdate, then Physics hooks)
//   3. Waits whose time has come, in the order they are due
//   4. Start of components that have not started, then Update, then LateUpdate,
//      then Start of components created meanwhile, then HTTP completion hooks
//   5. Tween hooks, UI layout hooks, render hooks
//   6. End-of-frame waits (those queued during this step wait for the next frame)
//   7. HTTP completion hooks again (what arrived while the frame was drawn)
//   8. Deferred destruction, then a requested scene load
// Components and objects destroyed mid-phase are skipped for the rest of it.
// What escapes a component's hook (or one of its waits) is logged in one line naming the
// object, the component and the phase, and that component is disabled; a failing phase hook
// is logged and removed. Either way the frame goes on.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/SceneObject.h"

namespace Platform {

enum class Phase { Input, Physics, Tweens, UILayout, Render, HttpCompletions };

// A scheduled wait; the generation makes a stale handle harmless.
struct WaitHandle {
    uint32_t index = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return generation != 0; }
};

class Engine {
public:
    static constexpr double kFixedDeltaTime = 0.02;
    static constexpr double kMaximumDeltaTime = 0.3333;

    explicit Engine(Clock& clock);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process (the last one constructed and not yet destroyed).
    static Engine* Current();

    // --- Objects ---
    SceneObject& CreateObject(std::string name, Transform* parent = nullptr);
    // Marks the object and its descendants destroyed now; hooks run at the end of the frame.
    void Destroy(SceneObject& object);
    void Destroy(Component& component);
    // All live objects in creation order.
    std::vector<SceneObject*> Objects() const;
    const std::vector<Transform*>& Roots() const { return roots_; }
    SceneObject* Find(const std::string& name) const;
    template <class T>
    T* FindObjectOfType() const {
        for (const auto& o : objects_)
            if (!o->IsDestroyed() && o->ActiveInHierarchy())
                if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        for (const auto& o : objects_)
            if (!o->IsDestroyed() && o->ActiveInHierarchy())
                for (T* t : o->GetComponents<T>()) out.push_back(t);
        return out;
    }

    // --- Scenes: registered in build order; index 0 is the start scene ---
    using SceneBuilder = std::function<void(Engine&)>;
    void RegisterScene(std::string name, SceneBuilder builder);
    int SceneCount() const { return static_cast<int>(scenes_.size()); }
    // Loads at the end of the current frame: destroys every object not marked to
    // persist, then builds the scene. False when there is no such scene.
    bool LoadScene(int buildIndex);
    bool LoadScene(const std::string& name);
    // Builds the scene now (start-up, before the first frame).
    bool LoadSceneImmediately(int buildIndex);
    int ActiveSceneIndex() const { return activeScene_; }
    std::string ActiveSceneName() const;

    // --- Time ---
    double Time() const { return time_; }
    double DeltaTime() const { return deltaTime_; }
    uint64_t FrameCount() const { return frameCount_; }
    Clock& GetClock() const { return clock_; }

    // --- Waits: dropped when the owner is destroyed (at once, not at the end of the frame) ---
    WaitHandle WaitSeconds(const std::shared_ptr<LifeToken>& owner, double seconds, std::function<void()> fn);
    WaitHandle WaitEndOfFrame(const std::shared_ptr<LifeToken>& owner, std::function<void()> fn);
    void Cancel(WaitHandle handle);
    bool IsPending(WaitHandle handle) const;

    // --- Phase hooks for the subsystems that plug into the loop ---
    int AddHook(Phase phase, std::function<void()> fn);
    void RemoveHook(int id);

    // --- Running ---
    void RunFrame();
    void SetApplicationPaused(bool paused);
    bool ApplicationPaused() const { return paused_; }
    void RequestQuit(int exitCode = 0) {
        quitRequested_ = true;
        exitCode_ = exitCode;
    }
    bool QuitRequested() const { return quitRequested_; }
    // Takes a quit request back, so the loop can run again (a benchmark's second step in the
    // same process).
    void ClearQuitRequest() {
        quitRequested_ = false;
        exitCode_ = 0;
    }
    int ExitCode() const { return exitCode_; }

    // --- Resting: an app with nothing to do draws nothing and sleeps until something happens ---
    // Asks for the next frame without rest: something changes without outside input (an
    // animation, a tween, a load in progress). Main thread; between frames it also ends the
    // idleness of the last one, so no rest begins before the next frame.
    void KeepAwake() {
        keepAwake_ = true;
        idle_ = false;
    }
    // Ends a Rest() at once, or makes the next one return at once. Any thread (input arriving).
    void Wake();
    // The last two frames did nothing that could change the next one: no wait ran, none is
    // due at the end of the frame, no object was created, started or destroyed, no scene was
    // loaded and nobody called KeepAwake. (The frame after a busy one always runs, so a
    // component's Update sees every change in a frame of its own.)
    bool IsIdle() const { return idle_; }
    // Engine seconds until the next timed wait is due; infinity when none is waiting.
    double SecondsUntilNextWait() const;
    // When idle: sleeps until Wake(), the next timed wait or maxSeconds (wall clock), whichever
    // comes first, and returns true. The time rested counts in full for the next frame, so
    // engine time keeps pace with the clock across rests. Returns false at once when not idle.
    bool Rest(double maxSeconds) { return RestFor(maxSeconds) != RestEnd::Busy; }
    // The same, saying what ended the rest: Busy (not idle, no rest), Woken (Wake(), or the
    // waiter saw an event), WaitDue (the next timed wait has come) or TimedOut (maxSeconds
    // passed and nothing happened: the caller may simply rest again).
    enum class RestEnd { Busy, Woken, WaitDue, TimedOut };
    RestEnd RestFor(double maxSeconds);
    // How a rest sleeps, for a loop that must sleep elsewhere (a window system's event wait) or
    // a test that must not sleep at all: wait(seconds) returns after that long, or earlier with
    // true when an event arrived; wake() (any thread, from Wake()) makes a running or the next
    // wait return. Empty functions put back the engine's own signal. Set while no rest runs.
    using RestWait = std::function<bool(double seconds)>;
    void SetRestWaiter(RestWait wait, std::function<void()> wake);

private:
    friend class SceneObject;
    struct Wait {
        uint32_t generation = 0;
        bool active = false;
        bool endOfFrame = false;
        double due = 0;
        uint64_t sequence = 0;
        std::weak_ptr<LifeToken> owner;
        std::function<void()> fn;
    };
    struct Hook {
        int id;
        Phase phase;
        std::function<void()> fn;
    };
    WaitHandle AddWait(const std::shared_ptr<LifeToken>& owner, bool endOfFrame, double due, std::function<void()> fn);
    void RunWaits(bool endOfFrame);
    void RunHooks(Phase phase);
    void FlushDestroyed();
    // The component whose liveness token this is (a failing wait's owner), or null.
    Component* ComponentOwning(const LifeToken* token) const;
    void DestroyNow(SceneObject& object);
    void BuildScene(int index);

    Clock& clock_;
    Engine* previousCurrent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<Transform*> roots_;
    std::vector<SceneObject*> pendingDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    std::vector<std::pair<std::string, SceneBuilder>> scenes_;
    int activeScene_ = -1;
    int pendingScene_ = -1;
    std::vector<Wait> waits_;
    std::vector<uint32_t> freeWaits_;
    uint64_t waitSequence_ = 0;
    std::vector<Hook> hooks_;
    int nextHookId_ = 1;
    double lastClock_ = 0;
    double time_ = 0;
    double deltaTime_ = 0;
    double fixedAccumulator_ = 0;
    uint64_t frameCount_ = 0;
    bool paused_ = false;
    bool quitRequested_ = false;
    int exitCode_ = 0;
    bool started_ = false;

    // Resting (see Rest()).
    // Something happened that the next frame must show: between frames it also ends the idleness.
    void MarkBusy() {
        busy_ = true;
        idle_ = false;
    }
    bool keepAwake_ = false;
    bool busy_ = false;      // something happened in the current frame
    bool lastBusy_ = true;   // ... in the frame before
    bool idle_ = false;
    double rested_ = 0;      // wall seconds rested since the last frame
    std::mutex wakeMutex_;
    std::condition_variable wakeSignal_;
    bool woken_ = false;
    RestWait restWait_;           // null: wait on wakeSignal_
    std::function<void()> wakeWaiter_;
};

}  // namespace Platform
