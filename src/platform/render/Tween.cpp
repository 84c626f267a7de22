/*
 * Moves values from where they stand to a target over time. Each starter reads the current value,
 * wraps the blend towards the target in a function and hands it to Run(), which queues it on the
 * current engine's runner. The runner's hook in the tween phase advances each queued tween, passes
 * the eased progress to its function and, at the end, removes it and calls its completion. The
 * runner and the id counter are globals without a lock, so all calls belong on the engine's
 * thread.
 */
#include "platform/render/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/Material.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"

namespace Platform {

float EaseValue(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    constexpr float pi = std::numbers::pi_v<float>;
    switch (ease) {
    case Ease::Linear: return t;
    case Ease::SineIn: return 1.0f - std::cos(t * pi * 0.5f);
    case Ease::SineOut: return std::sin(t * pi * 0.5f);
    case Ease::SineInOut: return -(std::cos(pi * t) - 1.0f) * 0.5f;
    case Ease::QuadIn: return t * t;
    case Ease::QuadOut: return 1.0f - (1.0f - t) * (1.0f - t);
    case Ease::QuadInOut: return t < 0.5f ? 2 * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 2.0f) * 0.5f;
    case Ease::CubicOut: return 1.0f - std::pow(1.0f - t, 3.0f);
    case Ease::BackOut: {
        const float c1 = 1.70158f, c3 = c1 + 1.0f;
        return 1.0f + c3 * std::pow(t - 1.0f, 3.0f) + c1 * std::pow(t - 1.0f, 2.0f);
    }
    }
    return t;
}

namespace {

// Run() fills this by position, so the order of the fields matters there.
struct Running {
    uint64_t id;
    std::weak_ptr<LifeToken> owner;
    // Tells a tween started without an owner from one whose owner has gone, as the weak pointer
    // locks to null in both cases.
    bool hasOwner;
    float duration;
    float elapsed = 0;
    Ease ease;
    std::function<void(float)> apply;
    std::function<void()> done;
    // Only compared, never dereferenced, so it may outlive what it points to.
    const void* keyTarget;
    int keyKind;
};

// Lives on a hidden object that survives scene loads, so the tween phase hook belongs to the
// engine that runs the tweens.
class TweenRunner : public Component {
public:
    std::vector<Running> tweens;
    int hook = 0;
    void OnEnable() override {
        hook = Object().GetEngine().AddHook(Phase::Tweens, [this] { Step(static_cast<float>(Object().GetEngine().DeltaTime())); });
    }
    // The hook captures this component, so it has to go before the component does.
    void OnDisable() override {
        if (hook) Object().GetEngine().RemoveHook(hook);
        hook = 0;
    }
    void Step(float dt) {
        // Callbacks may start or cancel tweens: work on ids.
        std::vector<uint64_t> ids;
        // A tween started by a callback is not in this list and first runs in the next step; one
        // cancelled by a callback is no longer found and is skipped.
        for (const auto& t : tweens) ids.push_back(t.id);
        for (uint64_t id : ids) {
            auto it = std::find_if(tweens.begin(), tweens.end(), [id](const Running& r) { return r.id == id; });
            if (it == tweens.end()) continue;
            auto owner = it->owner.lock();
            // The token can outlive its object, so the alive flag is checked too. The tween is
            // dropped without applying a value or calling its completion.
            if (it->hasOwner && (!owner || !owner->alive)) {
                tweens.erase(it);
                continue;
            }
            it->elapsed += dt;
            bool finished = it->elapsed >= it->duration;
            // The last step lands exactly on 1: with a duration of 0.3, an elapsed 0.25 plus a dt
            // of 0.1 gives 1, not 1.17. A duration of 0 finishes in its first step and never
            // reaches the division.
            float progress = finished || it->duration <= 0 ? 1.0f : it->elapsed / it->duration;
            // A copy, because the callback may change the vector and so destroy or move the stored
            // function while it runs. The iterator is not to be used after the call.
            auto apply = it->apply;
            apply(EaseValue(it->ease, progress));
            if (finished) {
                // Looked up again, as the callback may have moved the entries; if the tween is
                // gone it was cancelled or replaced, and its completion is not called.
                auto again = std::find_if(tweens.begin(), tweens.end(), [id](const Running& r) { return r.id == id; });
                if (again == tweens.end()) continue;
                // Taken out and erased before the call, so the completion sees this tween as no
                // longer running and can start another on the same target.
                auto done = std::move(again->done);
                tweens.erase(again);
                if (done) done();
            }
        }
        // A tween still running moves something in the next frame: the loop must not rest.
        if (!tweens.empty()) Object().GetEngine().KeepAwake();
    }
};

Ref<TweenRunner> g_runner;
// Ids only grow, so an old handle never matches a later tween.
uint64_t g_nextId = 1;

// Reuses the runner only while it is alive and belongs to the current engine. Queries and cancels
// pass false, so they never create the object; the result is then null when there is no runner.
TweenRunner* Runner(bool create) {
    if (TweenRunner* r = g_runner.Get(); r && !r->IsDestroyed() && &r->Object().GetEngine() == Engine::Current())
        return r;
    if (!create || !Engine::Current()) return nullptr;
    SceneObject& o = Engine::Current()->CreateObject("[Tweens]");
    o.SetPersistsAcrossScenes(true);
    TweenRunner& r = o.AddComponent<TweenRunner>();
    g_runner = r.MakeRef<TweenRunner>();
    return &r;
}

}  // namespace

namespace Tween {

// Without a current engine neither callback is ever called. Otherwise the first value is applied
// in a later tween phase, not here, even for a duration of 0.
TweenHandle Run(const std::shared_ptr<LifeToken>& owner, float duration, Ease ease, std::function<void(float)> apply,
                std::function<void()> onComplete, const void* keyTarget, int keyKind) {
    TweenRunner* r = Runner(true);
    if (!r) return {};
    // A new tween replaces the one with the same target and kind, whose completion is not called;
    // the value goes on from where it stood. A null target replaces nothing.
    if (keyTarget)
        r->tweens.erase(std::remove_if(r->tweens.begin(), r->tweens.end(),
                                       [&](const Running& t) { return t.keyTarget == keyTarget && t.keyKind == keyKind; }),
                        r->tweens.end());
    Running t{g_nextId++, owner, owner != nullptr, std::max(0.0f, duration), 0, ease, std::move(apply),
              std::move(onComplete), keyTarget, keyKind};
    r->tweens.push_back(std::move(t));
    // Started after this frame's tween phase (an answer, a tap): the next frame runs it.
    r->Object().GetEngine().KeepAwake();
    return {r->tweens.back().id};
}

namespace {
// Part of the key: a move and a scale of one transform run side by side, while a second move
// replaces the first. kMove and kMoveLocal do not replace each other.
enum Kind { kMove = 1, kMoveLocal, kRotate, kScale, kColor, kFade };
}

TweenHandle MoveTo(Transform& t, Vector3 target, float d, Ease e, std::function<void()> done) {
    Vector3 from = t.Position();
    Transform* tp = &t;
    // The function holds a raw pointer; the object's token, checked before each call, keeps it
    // from being used after the object has died. The other owned starters rely on the same check.
    return Run(t.Object().Token(), d, e, [=](float u) { tp->SetPosition(glm::mix(from, target, u)); }, std::move(done),
               &t, kMove);
}
TweenHandle MoveLocalTo(Transform& t, Vector3 target, float d, Ease e, std::function<void()> done) {
    Vector3 from = t.LocalPosition();
    Transform* tp = &t;
    return Run(t.Object().Token(), d, e, [=](float u) { tp->SetLocalPosition(glm::mix(from, target, u)); },
               std::move(done), &t, kMoveLocal);
}
TweenHandle RotateTo(Transform& t, Quaternion target, float d, Ease e, std::function<void()> done) {
    Quaternion from = t.LocalRotation();
    Transform* tp = &t;
    // Turns along the shorter arc, in local space.
    return Run(t.Object().Token(), d, e, [=](float u) { tp->SetLocalRotation(glm::slerp(from, target, u)); },
               std::move(done), &t, kRotate);
}
TweenHandle ScaleTo(Transform& t, Vector3 target, float d, Ease e, std::function<void()> done) {
    Vector3 from = t.LocalScale();
    Transform* tp = &t;
    return Run(t.Object().Token(), d, e, [=](float u) { tp->SetLocalScale(glm::mix(from, target, u)); },
               std::move(done), &t, kScale);
}
// Does not clamp: with BackOut a channel going from 0 to 1 reaches about 1.088.
static Color Mix(Color a, Color b, float u) {
    return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u, a.a + (b.a - a.a) * u};
}
TweenHandle ColorTo(UI::Graphic& g, Color target, float d, Ease e, std::function<void()> done) {
    Color from = g.color;
    UI::Graphic* gp = &g;
    return Run(g.Token(), d, e, [=](float u) { gp->color = Mix(from, target, u); }, std::move(done), &g, kColor);
}
TweenHandle FadeTo(UI::CanvasGroup& g, float alpha, float d, Ease e, std::function<void()> done) {
    float from = g.alpha;
    UI::CanvasGroup* gp = &g;
    return Run(g.Token(), d, e, [=](float u) { gp->alpha = from + (alpha - from) * u; }, std::move(done), &g, kFade);
}
TweenHandle MaterialFloatTo(const std::shared_ptr<Material>& m, const std::string& name, float target, float d,
                            Ease e, std::function<void()> done) {
    float from = m->GetFloat(name);
    // No owner is needed, since the function's shared pointer keeps the material alive until the
    // tween ends. There is no key either, so a second tween of the same property does not replace
    // the first.
    return Run(nullptr, d, e, [=](float u) { m->SetFloat(name, from + (target - from) * u); }, std::move(done));
}
TweenHandle MaterialColorTo(const std::shared_ptr<Material>& m, const std::string& name, Color target, float d,
                            Ease e, std::function<void()> done) {
    Color from = m->GetColor(name);
    return Run(nullptr, d, e, [=](float u) { m->SetColor(name, Mix(from, target, u)); }, std::move(done));
}

// Leaves the value where the last step put it and does not call the completion; a handle that is
// no longer running changes nothing.
void Cancel(TweenHandle h) {
    if (TweenRunner* r = Runner(false))
        r->tweens.erase(std::remove_if(r->tweens.begin(), r->tweens.end(), [&](const Running& t) { return t.id == h.id; }),
                        r->tweens.end());
}
bool IsRunning(TweenHandle h) {
    TweenRunner* r = Runner(false);
    return r && std::any_of(r->tweens.begin(), r->tweens.end(), [&](const Running& t) { return t.id == h.id; });
}
// Includes tweens whose owner has died since the last step, which only the next step removes.
size_t RunningCount() {
    TweenRunner* r = Runner(false);
    return r ? r->tweens.size() : 0;
}

}  // namespace Tween
}  // namespace Platform
