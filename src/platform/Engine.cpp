/*
 * Runs a tree of scene objects frame by frame and sleeps between frames when nothing changes.
 * RunFrame reads the clock, then drives phase hooks, component hooks and waits in a fixed order.
 * Creating an object takes effect at once, while destroying one only flags and queues it;
 * FlushDestroyed later runs its last hooks and frees it, so pointers held during a phase stay
 * usable. Exceptions from component hooks end up in Contain and do not stop the loop. Changes call
 * MarkBusy, and RestFor may sleep only after two quiet frames. The wake fields are shared between
 * threads and guarded by wakeMutex_.
 */
#include "platform/Engine.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <cassert>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "platform/Log.h"

namespace Platform {
namespace {
Engine* g_current = nullptr;

// Children before parents, so a parent's OnDestroy can still see nothing of them.
void CollectPostOrder(SceneObject& o, std::vector<SceneObject*>& out) {
    // For A with children B and C, where B holds D, the list comes out as D, B, C, A.
    for (Transform* c : o.GetTransform().Children()) CollectPostOrder(c->Object(), out);
    out.push_back(&o);
}

std::string ClassNameOf(const Component& c) {
    const char* mangled = typeid(c).name();
    int status = 0;
    // The demangler returns a buffer from malloc, hence std::free as the deleter. If it fails, the
    // raw typeid name is used instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string WhatOf(std::exception_ptr error) {
    try {
        // An exception_ptr cannot be inspected directly, so it is thrown again to find out what it
        // holds.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

// What escaped a component's hook: one line naming the object, the component and the phase;
// the component is disabled, so it cannot fail again every frame, and the frame goes on.
void Contain(Component& c, const char* phase, std::exception_ptr error) {
    // Logged before disabling, because SetEnabled may run OnDisable and throw as well; the first
    // error is reported either way.
    Log::Error("Engine: " + ClassNameOf(c) + " on '" + c.Object().Name() + "' failed in " + phase + ": " +
               WhatOf(error) + "; the component is disabled");
    try {
        c.SetEnabled(false);
    } catch (...) {
        // Its OnDisable failed as well; it is disabled all the same.
    }
}

// An exception ends this one call and not the loop around it. Contain still uses c after f has
// thrown, which relies on Destroy deferring the freeing of components.
template <class F>
void Guarded(Component& c, const char* phase, F&& f) {
    try {
        f();
    } catch (...) {
        Contain(c, phase, std::current_exception());
    }
}

template <class F>
void ForEachLiveComponent(const std::vector<std::unique_ptr<SceneObject>>& objects, const char* phase, F&& f) {
    // Hooks may create objects and so reallocate the vector behind objects; the refs are gathered
    // first and the calls made afterwards. A component added meanwhile is not in this pass.
    std::vector<Ref<Component>> snapshot;
    for (const auto& o : objects) {
        if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
        for (const auto& c : o->Components()) snapshot.push_back(c->MakeRef());
    }
    for (auto& r : snapshot) {
        Component* c = r.Get();
        // Checked again right before the call, since an earlier hook of the same pass may have
        // disabled or destroyed this component.
        if (!c || !c->IsActiveAndEnabled()) continue;
        Guarded(*c, phase, [&] { f(*c); });
    }
}

const char* PhaseName(Phase phase) {
    switch (phase) {
        case Phase::Input: return "the input hooks";
        case Phase::Physics: return "the physics hooks";
        case Phase::Tweens: return "the tween hooks";
        case Phase::UILayout: return "the UI layout hooks";
        case Phase::Render: return "the render hooks";
        case Phase::HttpCompletions: return "the HTTP completion hooks";
    }
    return "a hook";
}
}  // namespace

// Keeps the engine that was current, so engines can nest and the destructor can put the outer one
// back.
Engine::Engine(Clock& clock) : clock_(clock), previousCurrent_(g_current) {
    g_current = this;
    lastClock_ = clock_.Now();
}

Engine::~Engine() {
    // Tear down everything still alive, with hooks, children before parents.
    std::vector<SceneObject*> roots;
    for (Transform* t : roots_) roots.push_back(&t->Object());
    for (SceneObject* r : roots)
        if (!r->destroyed_) Destroy(*r);
    // Flushed here, while all members still exist, because the destruction hooks may call back
    // into the engine.
    FlushDestroyed();
    // Done after the flush, so those hooks still find this engine through Current().
    if (g_current == this) g_current = previousCurrent_;
}

Engine* Engine::Current() { return g_current; }

SceneObject& Engine::CreateObject(std::string name, Transform* parent) {
    MarkBusy();
    // The vector holds pointers, so the reference returned below stays valid when later objects
    // make the vector grow.
    objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
    SceneObject& o = *objects_.back();
    roots_.push_back(&o.GetTransform());
    if (parent) o.GetTransform().SetParent(parent, false);
    return o;
}

void Engine::Destroy(SceneObject& object) {
    if (object.destroyed_) return;
    MarkBusy();
    // Built children first, which later makes FlushDestroyed run a child's OnDestroy before its
    // parent's.
    std::vector<SceneObject*> subtree;
    CollectPostOrder(object, subtree);
    for (SceneObject* o : subtree) {
        // A descendant destroyed earlier is already queued; a second entry would run its OnDestroy
        // twice.
        if (o->destroyed_) continue;
        pendingDestroy_.push_back(o);
    }
    for (SceneObject* o : subtree) {
        o->destroyed_ = true;
        // Retiring the tokens stops the waits of the object and its components from now on. The
        // alive flag stays true until OnDestroy has run.
        o->token_->retired = true;
        for (auto& c : o->components_) c->token_->retired = true;
    }
}

void Engine::Destroy(Component& component) {
    if (component.destroyed_) return;
    MarkBusy();
    component.destroyed_ = true;
    component.token_->retired = true;
    pendingComponentDestroy_.push_back(&component);
}

std::vector<SceneObject*> Engine::Objects() const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (!o->IsDestroyed()) out.push_back(o.get());
    return out;
}

SceneObject* Engine::Find(const std::string& name) const {
    // With duplicate names the earliest created match wins; inactive objects are passed over.
    for (const auto& o : objects_)
        if (!o->IsDestroyed() && o->ActiveInHierarchy() && o->Name() == name) return o.get();
    return nullptr;
}

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
    scenes_.emplace_back(std::move(name), std::move(builder));
}

bool Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        Log::Error("Scene with build index " + std::to_string(buildIndex) + " does not exist");
        return false;
    }
    // Only noted here and built at the end of the frame. A second request before then replaces the
    // first.
    pendingScene_ = buildIndex;
    MarkBusy();
    return true;
}

bool Engine::LoadScene(const std::string& name) {
    for (int i = 0; i < SceneCount(); ++i)
        if (scenes_[static_cast<size_t>(i)].first == name) return LoadScene(i);
    Log::Error("Scene '" + name + "' does not exist");
    return false;
}

bool Engine::LoadSceneImmediately(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) return false;
    // Frees the old scene's objects on the spot, so a component of that scene must not call this
    // from one of its own hooks.
    BuildScene(buildIndex);
    return true;
}

std::string Engine::ActiveSceneName() const {
    return activeScene_ >= 0 ? scenes_[static_cast<size_t>(activeScene_)].first : std::string();
}

void Engine::BuildScene(int index) {
    std::vector<SceneObject*> doomed;
    // Only roots are asked whether they persist: a persistent child below an ordinary root is
    // destroyed with it.
    for (Transform* t : roots_)
        if (!t->Object().persistent_) doomed.push_back(&t->Object());
    for (SceneObject* o : doomed) Destroy(*o);
    // The old scene's OnDestroy hooks finish before the builder creates anything, and they still
    // see the old active scene index.
    FlushDestroyed();
    activeScene_ = index;
    scenes_[static_cast<size_t>(index)].second(*this);
}

WaitHandle Engine::AddWait(const std::shared_ptr<LifeToken>& owner, bool endOfFrame, double due,
                           std::function<void()> fn) {
    uint32_t index;
    if (!freeWaits_.empty()) {
        index = freeWaits_.back();
        freeWaits_.pop_back();
    } else {
        index = static_cast<uint32_t>(waits_.size());
        waits_.emplace_back();
    }
    Wait& w = waits_[index];
    // Generation 0 means an empty handle, so the counter skips it: a new slot goes from 0 to 1,
    // and 4294967295 is followed by 1.
    w.generation = w.generation + 1 == 0 ? 1 : w.generation + 1;
    w.active = true;
    w.endOfFrame = endOfFrame;
    w.due = due;
    w.sequence = ++waitSequence_;
    // Held weakly: a wait does not keep its owner's token alive, and RunWaits drops it when the
    // token is gone.
    w.owner = owner;
    w.fn = std::move(fn);
    return WaitHandle{index, w.generation};
}

WaitHandle Engine::WaitSeconds(const std::shared_ptr<LifeToken>& owner, double seconds, std::function<void()> fn) {
    // Negative delays count as 0. A zero delay asked for in Update still runs in the next frame,
    // since this frame's pass over timed waits has gone by.
    return AddWait(owner, false, time_ + std::max(0.0, seconds), std::move(fn));
}

WaitHandle Engine::WaitEndOfFrame(const std::shared_ptr<LifeToken>& owner, std::function<void()> fn) {
    // The due time is the same for all of these, so they run in the order they were queued.
    return AddWait(owner, true, 0, std::move(fn));
}

void Engine::Cancel(WaitHandle h) {
    if (!h || h.index >= waits_.size()) return;
    Wait& w = waits_[h.index];
    // Cancelling twice, or after the slot was given to another wait, does nothing. Without this
    // check an index could land in freeWaits_ twice and be handed to two waits.
    if (!w.active || w.generation != h.generation) return;
    w.active = false;
    w.fn = nullptr;
    w.owner.reset();
    freeWaits_.push_back(h.index);
}

bool Engine::IsPending(WaitHandle h) const {
    if (!h || h.index >= waits_.size()) return false;
    const Wait& w = waits_[h.index];
    return w.active && w.generation == h.generation;
}

void Engine::RunWaits(bool endOfFrame) {
    // Collect what is due now; waits queued while running wait for a later pass.
    struct Due {
        uint64_t sequence;
        double due;
        WaitHandle handle;
    };
    std::vector<Due> due;
    for (uint32_t i = 0; i < waits_.size(); ++i) {
        const Wait& w = waits_[i];
        if (!w.active || w.endOfFrame != endOfFrame) continue;
        // The tolerance absorbs rounding in the summed frame times: ten frames of 0.1 s add up to
        // 0.9999999999999999, which must still reach a wait due at 1.0.
        if (!endOfFrame && w.due > time_ + 1e-9) continue;
        due.push_back({w.sequence, w.due, WaitHandle{i, w.generation}});
    }
    // Equal due times fall back to queueing order: (due 1.0, sequence 5), (1.0, 3) and (0.5, 9)
    // run as 9, 3, 5.
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    for (const Due& d : due) {
        // An earlier callback of this pass may have cancelled this wait, or its slot may already
        // hold a new one.
        if (!IsPending(d.handle)) continue;
        Wait& w = waits_[d.handle.index];
        auto owner = w.owner.lock();
        // The function is moved out and the slot released before the call, because fn may queue
        // waits, which can reuse this slot or reallocate waits_ and leave w dangling.
        std::function<void()> fn = std::move(w.fn);
        Cancel(d.handle);
        if (!owner || !owner->alive || owner->retired) continue;
        MarkBusy();
        try {
            fn();
        } catch (...) {
            // A component's wait disables that component; a wait owned by any other token is just
            // logged.
            if (Component* c = ComponentOwning(owner.get())) {
                Contain(*c, endOfFrame ? "an end-of-frame wait" : "a wait", std::current_exception());
            } else {
                Log::Error(std::string("Engine: ") + (endOfFrame ? "an end-of-frame wait" : "a wait") +
                           " failed: " + WhatOf(std::current_exception()) + "; the frame goes on");
            }
        }
    }
}

int Engine::AddHook(Phase phase, std::function<void()> fn) {
    // Ids start at 1, so a caller can keep 0 for "no hook".
    hooks_.push_back({nextHookId_, phase, std::move(fn)});
    return nextHookId_++;
}

void Engine::RemoveHook(int id) {
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [id](const Hook& h) { return h.id == id; }),
                 hooks_.end());
}

void Engine::RunHooks(Phase phase) {
    // Iterates over ids and looks each one up again, since a hook may add or remove hooks. Removed
    // ones are skipped, and added ones wait for the next run of this phase.
    std::vector<int> ids;
    for (const Hook& h : hooks_)
        if (h.phase == phase) ids.push_back(h.id);
    for (int id : ids) {
        auto it = std::find_if(hooks_.begin(), hooks_.end(), [id](const Hook& h) { return h.id == id; });
        if (it == hooks_.end()) continue;
        auto fn = it->fn;  // the hook may remove itself
        try {
            fn();
        } catch (...) {
            // Removed, as a failing component is disabled: it would fail again every frame.
            Log::Error(std::string("Engine: hook ") + std::to_string(id) + " of " + PhaseName(phase) +
                       " failed: " + WhatOf(std::current_exception()) + "; the hook is removed");
            RemoveHook(id);
        }
    }
}

// A linear search over all components, used when a wait has already failed and not on the normal
// path.
Component* Engine::ComponentOwning(const LifeToken* token) const {
    for (const auto& o : objects_)
        for (const auto& c : o->components_)
            if (c->token_.get() == token) return c.get();
    return nullptr;
}

void Engine::RunFrame() {
    double now = clock_.Now();
    // A stall counts for at most kMaximumDeltaTime; time spent resting counts in full.
    const double rested = std::min(rested_, std::max(0.0, now - lastClock_));
    rested_ = 0;
    // For example, 5.5 s since the last frame with 5 s of rest gives min(0.5, 0.3333) + 5 = 5.3333
    // s.
    double dt = std::clamp(now - lastClock_ - rested, 0.0, kMaximumDeltaTime) + rested;
    lastClock_ = now;
    // The first frame leaves time and delta at 0, so set-up between construction and that frame
    // does not count as engine time.
    if (started_) {
        deltaTime_ = dt;
        time_ += dt;
    }
    started_ = true;
    ++frameCount_;

    RunHooks(Phase::Input);

    fixedAccumulator_ += deltaTime_;
    int steps = 0;
    // A frame of 0.05 s runs two steps and carries 0.01 s over to the next frame.
    while (fixedAccumulator_ + 1e-9 >= kFixedDeltaTime && steps < 16) {
        fixedAccumulator_ -= kFixedDeltaTime;
        ++steps;
        ForEachLiveComponent(objects_, "FixedUpdate", [](Component& c) {
            if (c.HasStarted()) c.FixedUpdate();
        });
        RunHooks(Phase::Physics);
    }
    // At the cap of 16 steps (0.32 s) the backlog is dropped. After a frame of 5 s the other 4.68
    // s are not simulated; keeping them would burden the following frames with catching up.
    if (steps == 16) fixedAccumulator_ = 0;

    RunWaits(false);

    auto startPending = [this] {
        ForEachLiveComponent(objects_, "Start", [this](Component& c) {
            if (!c.started_) {
                // Set before the call, so a Start that throws is not run again, even if the
                // component is enabled later.
                c.started_ = true;
                MarkBusy();
                c.Start();
            }
        });
    };
    startPending();
    ForEachLiveComponent(objects_, "Update", [](Component& c) {
        // A component created by another one's Start missed the pass above; it is started after
        // LateUpdate and gets its first Update next frame.
        if (c.HasStarted()) c.Update();
    });
    ForEachLiveComponent(objects_, "LateUpdate", [](Component& c) {
        if (c.HasStarted()) c.LateUpdate();
    });
    // Objects created during this frame start before its end-of-frame work, so
    // what they register in Start is in place when the end-of-frame waits run.
    startPending();

    // Answers that came in while this frame ran (to requests its Update made, on a fast link)
    // are handed over before the frame is laid out and drawn: they show in this frame, and the
    // requests they lead to go out now instead of after the drawing.
    RunHooks(Phase::HttpCompletions);
    RunHooks(Phase::Tweens);
    RunHooks(Phase::UILayout);
    RunHooks(Phase::Render);
    RunWaits(true);
    RunHooks(Phase::HttpCompletions);
    FlushDestroyed();
    if (pendingScene_ >= 0) {
        int index = pendingScene_;
        // Cleared before building, so a LoadScene called by the builder or by a destruction hook
        // is kept for the next frame.
        pendingScene_ = -1;
        BuildScene(index);
    }

    bool endOfFrameWaiting = false;
    for (const Wait& w : waits_)
        if (w.active && w.endOfFrame) endOfFrameWaiting = true;
    // Evaluated after the flush and the scene load, because their hooks may queue waits or mark
    // the engine busy too.
    const bool busy = busy_ || keepAwake_ || endOfFrameWaiting || pendingScene_ >= 0;
    // If frame 1 is busy and frames 2 and 3 are quiet, the engine becomes idle after frame 3.
    idle_ = !busy && !lastBusy_;
    lastBusy_ = busy;
    busy_ = false;
    keepAwake_ = false;
}

double Engine::SecondsUntilNextWait() const {
    double next = std::numeric_limits<double>::infinity();
    for (const Wait& w : waits_)
        if (w.active && !w.endOfFrame && !w.owner.expired()) next = std::min(next, std::max(0.0, w.due - time_));
    return next;
}

void Engine::Wake() {
    std::function<void()> wakeWaiter;
    {
        std::lock_guard lock(wakeMutex_);
        // Stays set when nobody is resting, so the next RestFor returns without sleeping.
        woken_ = true;
        wakeWaiter = wakeWaiter_;
    }
    wakeSignal_.notify_all();
    // Called on a copy after the lock is released, so the function may call Wake or SetRestWaiter
    // without a deadlock.
    if (wakeWaiter) wakeWaiter();
}

void Engine::SetRestWaiter(RestWait wait, std::function<void()> wake) {
    std::lock_guard lock(wakeMutex_);
    restWait_ = std::move(wait);
    wakeWaiter_ = std::move(wake);
}

Engine::RestEnd Engine::RestFor(double maxSeconds) {
    if (!idle_) return RestEnd::Busy;
    // Time already rested since the last frame is not in Time() yet.
    const double untilWait = std::max(0.0, SecondsUntilNextWait() - rested_);
    const double limit = std::max(0.0, std::min(maxSeconds, untilWait));
    const double before = clock_.Now();
    bool woken = false;
    RestWait wait;
    {
        std::unique_lock lock(wakeMutex_);
        if (!woken_ && limit > 0) {
            if (restWait_) {
                wait = restWait_;
            } else {
                // The predicate makes a spurious wake-up go back to sleep for the remaining time.
                wakeSignal_.wait_for(lock, std::chrono::duration<double>(limit), [&] { return woken_; });
            }
        }
    }
    // The waiter runs unlocked: a Wake() during it takes the lock and calls its wake function.
    if (wait) woken = wait(limit);
    {
        std::lock_guard lock(wakeMutex_);
        woken = woken || woken_;
        // Consumed here, so wake-ups gathered up to this point end one rest and not the next as
        // well.
        woken_ = false;
    }
    // Measured on the engine's clock and added up, since several rests may follow each other
    // before a frame and each may end early.
    rested_ += std::max(0.0, clock_.Now() - before);
    if (woken) return RestEnd::Woken;
    // With 2 s until the next wait and maxSeconds 5 this gives WaitDue, with 10 s until the wait
    // TimedOut.
    return untilWait <= maxSeconds ? RestEnd::WaitDue : RestEnd::TimedOut;
}

void Engine::SetApplicationPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    // Components that have not started yet are told as well, unlike in the update phases.
    ForEachLiveComponent(objects_, "OnApplicationPause", [paused](Component& c) { c.OnApplicationPause(paused); });
}

// Two passes, so all components of the object are disabled before the first OnDestroy runs. The
// memory stays until FlushDestroyed erases the object.
void Engine::DestroyNow(SceneObject& o) {
    // Components: disable, then destroy, in reverse order of addition.
    for (auto it = o.components_.rbegin(); it != o.components_.rend(); ++it) {
        Component& c = **it;
        Guarded(c, "OnDisable", [&] { c.RunDisable(); });
        c.destroyed_ = true;
    }
    for (auto it = o.components_.rbegin(); it != o.components_.rend(); ++it) {
        Component& c = **it;
        // OnDestroy pairs with having awoken; a component that did not get that far is dropped
        // without it.
        if (c.awoken_) Guarded(c, "OnDestroy", [&] { c.OnDestroy(); });
        c.token_->alive = false;
    }
}

void Engine::FlushDestroyed() {
    // Destruction hooks may destroy more; loop until settled.
    while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
        // Moved to a local list because the hooks below may queue more components; those are
        // handled in the next round of the loop.
        auto comps = std::move(pendingComponentDestroy_);
        pendingComponentDestroy_.clear();
        for (Component* c : comps) {
            SceneObject* owner = c->object_;
            if (!owner || owner->destroyed_) continue;  // goes with its object
            Guarded(*c, "OnDisable", [&] { c->RunDisable(); });
            if (c->awoken_) Guarded(*c, "OnDestroy", [&] { c->OnDestroy(); });
            c->token_->alive = false;
            auto& v = owner->components_;
            v.erase(std::remove_if(v.begin(), v.end(), [c](const auto& p) { return p.get() == c; }), v.end());
        }
        auto objs = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        // The hooks of the whole batch run before anything is unlinked or freed, so they can still
        // follow parent links.
        for (SceneObject* o : objs) DestroyNow(*o);
        for (SceneObject* o : objs) {
            o->token_->alive = false;
            Transform& t = o->GetTransform();
            if (t.Parent()) {
                auto& s = t.Parent()->children_;
                s.erase(std::remove(s.begin(), s.end(), &t), s.end());
            } else {
                roots_.erase(std::remove(roots_.begin(), roots_.end(), &t), roots_.end());
            }
            for (Transform* child : t.children_) child->parent_ = nullptr;  // already destroyed with us
            t.children_.clear();
        }
        // Removal keeps the order of the survivors, which Objects() and Find rely on for creation
        // order.
        objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                      [&](const auto& p) {
                                          return std::find(objs.begin(), objs.end(), p.get()) != objs.end();
                                      }),
                       objects_.end());
    }
}

}  // namespace Platform
