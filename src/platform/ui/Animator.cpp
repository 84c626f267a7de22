/*
 * Turns controller JSON into clips, states and transitions, then plays them on a scene object.
 * Parse reads clips before states and states before transitions, because each section is checked
 * against the one before it. While enabled, the engine hook calls Advance, which applies a waiting
 * trigger, moves time_, writes the curve values and raises the events passed. Changes of state go
 * through Enter, which restarts time_ at 0. Event receivers run inside these calls and may change
 * the state themselves, so the event loops test for that as they go.
 */
#include "platform/ui/Animator.h"

#include <algorithm>
#include <boost/json.hpp>
#include <cmath>
#include <numbers>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/ui/CanvasGroup.h"

namespace Platform {

// Holds the first value before the first key and the last value after the last, and needs keys
// sorted by time. With keys (0, 0) and (1, 10), t = 0.25 gives eased = (1 - cos(pi/4)) / 2, about
// 0.146, so the result is about 1.46.
float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        const AnimationKey& a = keys[i - 1];
        const AnimationKey& b = keys[i];
        if (t <= b.time) {
            float span = b.time - a.time;
            // With sorted keys t is past a.time here, so span is positive; the test only guards
            // the division.
            float u = span > 0 ? (t - a.time) / span : 1.0f;
            float eased = -(std::cos(std::numbers::pi_v<float> * u) - 1.0f) * 0.5f;  // sine in-out
            return a.value + (b.value - a.value) * eased;
        }
    }
    return keys.back().value;
}

namespace {
namespace json = boost::json;

// JSON numbers arrive as different kinds, 1 as an integer and 1.0 as a double, so each is
// converted. On failure out keeps its old value, which lets a caller supply its own default.
bool ReadNumber(const json::value* v, float& out) {
    if (!v) return false;
    if (v->is_double()) out = static_cast<float>(v->as_double());
    else if (v->is_int64()) out = static_cast<float>(v->as_int64());
    else if (v->is_uint64()) out = static_cast<float>(v->as_uint64());
    else return false;
    return true;
}
// A member that is absent or not a string reads as empty, the same as one written as "".
std::string ReadString(const json::object& o, const char* key) {
    if (const auto* v = o.if_contains(key); v && v->is_string()) return std::string(v->as_string());
    return {};
}
}  // namespace

// A section that is absent or not an array counts as empty, but one malformed element rejects the
// whole controller.
std::shared_ptr<AnimatorController> AnimatorController::Parse(const std::string& text, const std::string& source) {
    boost::system::error_code ec;
    json::parse_options opt;
    opt.max_depth = 32;
    json::value root = json::parse(text, ec, {}, opt);
    auto fail = [&](const std::string& why) {
        Log::Error("Animator controller " + source + ": " + why);
        return std::shared_ptr<AnimatorController>();
    };
    if (ec || !root.is_object()) return fail("not a JSON object");
    const json::object& o = root.as_object();
    auto c = std::make_shared<AnimatorController>();
    c->name = ReadString(o, "name");
    c->defaultState = ReadString(o, "defaultState");
    if (const auto* clips = o.if_contains("clips"); clips && clips->is_array()) {
        for (const auto& cv : clips->as_array()) {
            if (!cv.is_object()) return fail("clip is not an object");
            const json::object& co = cv.as_object();
            AnimationClip clip;
            clip.name = ReadString(co, "name");
            // Zero is a valid length: Advance then treats the clip as not looping and it is at its
            // end from the start.
            if (!ReadNumber(co.if_contains("length"), clip.length) || clip.length < 0)
                return fail("clip '" + clip.name + "' has no valid length");
            if (const auto* l = co.if_contains("loop"); l && l->is_bool()) clip.loop = l->as_bool();
            if (const auto* curves = co.if_contains("curves"); curves && curves->is_array())
                for (const auto& kv : curves->as_array()) {
                    if (!kv.is_object()) return fail("curve is not an object");
                    AnimationCurve curve;
                    curve.property = ReadString(kv.as_object(), "property");
                    if (const auto* keys = kv.as_object().if_contains("keys"); keys && keys->is_array())
                        for (const auto& k : keys->as_array()) {
                            AnimationKey key;
                            if (!k.is_array() || k.as_array().size() != 2 ||
                                !ReadNumber(&k.as_array()[0], key.time) || !ReadNumber(&k.as_array()[1], key.value))
                                return fail("key of '" + curve.property + "' is not [time, value]");
                            curve.keys.push_back(key);
                        }
                    // Evaluate takes the first and last keys as the time limits and walks
                    // neighbouring pairs, so the file's order must not matter.
                    std::sort(curve.keys.begin(), curve.keys.end(),
                              [](const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; });
                    clip.curves.push_back(std::move(curve));
                }
            if (const auto* events = co.if_contains("events"); events && events->is_array())
                for (const auto& ev : events->as_array()) {
                    if (!ev.is_object()) return fail("event is not an object");
                    AnimationEvent e;
                    // An event without a numeric time falls at the end of the clip, which is why
                    // length is read before the events.
                    if (!ReadNumber(ev.as_object().if_contains("time"), e.time)) e.time = clip.length;
                    e.function = ReadString(ev.as_object(), "function");
                    clip.events.push_back(std::move(e));
                }
            // A repeated clip name replaces the earlier clip. The name is still intact as the key,
            // since the move takes place in the assignment itself.
            c->clips[clip.name] = std::move(clip);
        }
    }
    if (const auto* states = o.if_contains("states"); states && states->is_array())
        for (const auto& sv : states->as_array()) {
            if (!sv.is_object()) return fail("state is not an object");
            State s{ReadString(sv.as_object(), "name"), ReadString(sv.as_object(), "clip")};
            // A state may leave its clip out, but a name that is given must match a clip read
            // above.
            if (!s.clip.empty() && !c->clips.count(s.clip)) return fail("state '" + s.name + "' has unknown clip");
            c->states.push_back(std::move(s));
        }
    if (const auto* tr = o.if_contains("transitions"); tr && tr->is_array())
        for (const auto& tv : tr->as_array()) {
            if (!tv.is_object()) return fail("transition is not an object");
            Transition t{ReadString(tv.as_object(), "trigger"), ReadString(tv.as_object(), "to")};
            // ApplyTriggers enters the target without looking it up, so an unknown one has to be
            // caught here.
            if (!c->FindState(t.to)) return fail("transition to unknown state '" + t.to + "'");
            c->transitions.push_back(std::move(t));
        }
    if (c->states.empty()) return fail("no states");
    if (c->defaultState.empty()) c->defaultState = c->states.front().name;
    if (!c->FindState(c->defaultState)) return fail("unknown default state '" + c->defaultState + "'");
    return c;
}

// Only a successful parse is cached, so a missing or broken file is read and logged again on the
// next call. Animators loading the same name share one controller object, and changing it affects
// them all. The cache has no lock, so calls must not overlap between threads.
std::shared_ptr<AnimatorController> AnimatorController::Load(const std::string& name) {
    static std::map<std::string, std::shared_ptr<AnimatorController>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::string path = "ui/anim/" + name + ".json";
    auto text = Storage::ReadAsset(path);
    if (!text) {
        Log::Error("Animator controller file missing: " + Storage::AssetsDirectory() + "/" + path);
        return nullptr;
    }
    auto c = Parse(*text, path);
    if (c) cache[name] = c;
    return c;
}

// The first match wins when names repeat. The result points into states and is valid only while
// that vector stays unchanged.
const AnimatorController::State* AnimatorController::FindState(const std::string& n) const {
    for (const State& s : states)
        if (s.name == n) return &s;
    return nullptr;
}

// --- Animator ---

void Animator::OnEnable() {
    triggers_.clear();
    // The lambda captures this, so the hook must be removed before the animator goes away;
    // OnDisable does that.
    hook_ = Object().GetEngine().AddHook(Phase::Tweens, [this] { Advance(static_cast<float>(Object().GetEngine().DeltaTime())); });
    if (controller) Enter(controller->defaultState);
}

// While disabled this only stores the controller, and OnEnable starts the default state later.
// Triggers already set are kept and tested against the new controller's transitions.
void Animator::SetController(std::shared_ptr<AnimatorController> c) {
    controller = std::move(c);
    if (IsActiveAndEnabled() && controller) Enter(controller->defaultState);
}

void Animator::OnDisable() {
    if (hook_) Object().GetEngine().RemoveHook(hook_);
    // Zero marks that no hook is held, so a repeated call removes nothing.
    hook_ = 0;
}

// Looked up by name on each call, so it follows changes of state_ and controller. The clip belongs
// to the controller; null means no controller, no such state or no clip for it.
const AnimationClip* Animator::CurrentClip() const {
    if (!controller) return nullptr;
    const auto* s = controller->FindState(state_);
    if (!s) return nullptr;
    auto it = controller->clips.find(s->clip);
    return it == controller->clips.end() ? nullptr : &it->second;
}

float Animator::CurrentClipLength() const {
    const AnimationClip* c = CurrentClip();
    return c ? c->length : 0.0f;
}

// A name is stored once, so setting it twice before it is used gives one transition. While active,
// the new state is entered within this call, including its events at time 0.
void Animator::SetTrigger(const std::string& name) {
    if (!IsTriggerSet(name)) triggers_.push_back(name);
    if (IsActiveAndEnabled()) ApplyTriggers();
}

void Animator::ResetTrigger(const std::string& name) {
    triggers_.erase(std::remove(triggers_.begin(), triggers_.end(), name), triggers_.end());
}

bool Animator::IsTriggerSet(const std::string& name) const {
    return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
}

// Unlike a trigger, this restarts the state even when it is already playing. An unknown name is
// ignored.
void Animator::Play(const std::string& state) {
    if (controller && controller->FindState(state)) Enter(state);
}

// The order of the transitions decides, not the order in which triggers were set: if the list has
// A before B and both are set, A is taken and B waits for the next call.
void Animator::ApplyTriggers() {
    if (!controller) return;
    // One transition per call; the rest stay set for the next state.
    for (const auto& t : controller->transitions) {
        if (!IsTriggerSet(t.trigger)) continue;
        // Used up before Enter, since a receiver called from there may set a trigger and come back
        // into this method.
        ResetTrigger(t.trigger);
        if (t.to != state_) Enter(t.to);
        return;
    }
}

void Animator::Enter(const std::string& state) {
    state_ = state;
    time_ = 0;
    // Entered outside the tween phase (a trigger from a tap or an answer): the next frame plays it.
    if (IsActiveAndEnabled()) Object().GetEngine().KeepAwake();
    // The first pose is written at once, so the object does not keep the old state's look until
    // the next Advance.
    if (const AnimationClip* c = CurrentClip()) {
        Apply(*c, 0);
        // Events at the very start of the clip.
        std::string entered = state_;
        for (const auto& e : c->events)
            if (e.time <= 0) {
                for (auto* r : Object().GetComponents<AnimationEventReceiver>()) r->OnAnimationEvent(e.function);
                // All receivers hear the event before this test; if one of them left the state,
                // the clip's later events are dropped.
                if (state_ != entered || !IsActiveAndEnabled()) return;
            }
    }
}

// Curves are written in list order, so a "scaleX" after a "scale" overrides x and keeps the rest.
// An unknown property is ignored.
void Animator::Apply(const AnimationClip& clip, float t) {
    for (const AnimationCurve& curve : clip.curves) {
        float v = curve.Evaluate(t);
        Transform& tr = GetTransform();
        if (curve.property == "alpha") {
            auto* g = Object().GetComponent<UI::CanvasGroup>();
            if (!g) g = &Object().AddComponent<UI::CanvasGroup>();
            g->alpha = v;
        } else if (curve.property == "scale") {
            tr.SetLocalScale({v, v, 1});
        } else if (curve.property == "scaleX") {
            Vector3 s = tr.LocalScale();
            tr.SetLocalScale({v, s.y, s.z});
        } else if (curve.property == "scaleY") {
            Vector3 s = tr.LocalScale();
            tr.SetLocalScale({s.x, v, s.z});
        }
    }
}

void Animator::Advance(float dt) {
    if (!IsActiveAndEnabled() || !controller) return;
    // Comes before the clip is fetched, because a transition changes which clip plays. The new
    // state then advances by this frame's dt as well.
    ApplyTriggers();
    const AnimationClip* clip = CurrentClip();
    if (!clip) return;
    float before = time_;
    float after = time_ + dt;
    // The remainder carries the overshoot over: with length 1, time 0.9 and dt 0.2 go on at 0.1. A
    // zero length would make fmod return NaN.
    if (clip->loop && clip->length > 0) {
        // Looping clips raise no end events; they only tween, for as long as they play.
        time_ = std::fmod(after, clip->length);
        Apply(*clip, time_);
        // Without curves a looping clip changes nothing to draw, so it does not keep the loop
        // awake.
        if (!clip->curves.empty()) Object().GetEngine().KeepAwake();
        return;
    }
    // Stopping exactly at length applies the final pose and lets an event placed at the end meet
    // the test below.
    time_ = std::min(after, clip->length);
    Apply(*clip, time_);
    // A clip that has not reached its end goes on in the next frame: the loop must not rest.
    if (time_ < clip->length) Object().GetEngine().KeepAwake();
    std::string playing = state_;
    // An event fires in the one frame that crosses it: one at 0.3 fires when time goes from 0.28
    // to 0.31, and the next frame starts past it. Events at 0 were raised by Enter.
    for (const auto& e : clip->events)
        if (e.time > before && e.time <= time_ && before < clip->length) {
            for (auto* r : Object().GetComponents<AnimationEventReceiver>()) r->OnAnimationEvent(e.function);
            // A time_ of 0 shows that Enter ran again for the same state, which the name alone
            // would not reveal.
            if (state_ != playing || time_ == 0 || !IsActiveAndEnabled()) return;
        }
}

}  // namespace Platform
