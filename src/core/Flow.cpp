/*
 * Runs the application as a state machine described in JSON. FlowLibrary::FromJson builds states
 * from template ids and event rules; FlowController enters the initial state in Start, and
 * Activate swaps the live objects and the armed rules. An event only sets a flag in its rule;
 * CheckRules, run by Update and at the end of an activation, turns that flag into a transition.
 * Standard exceptions on these paths end in Fail, which logs and requests quit.
 */
#include "core/Flow.h"

#include <boost/json.hpp>
#include <cstdio>
#include <random>

#include "core/Events.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/Templates.h"

namespace ArvoTools::Flow {
namespace {
// Random version 4 UUID: the 4 is fixed in the format, and the masks set the variant bits, so
// 0xffff becomes 0xbfff. The text takes 36 characters plus the terminator, which fits buf.
std::string NewGuid() {
    static std::mt19937_64 rng{std::random_device{}()};
    uint64_t a = rng(), b = rng();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0xfff),
                  static_cast<unsigned>(((b >> 48) & 0x3fff) | 0x8000),
                  static_cast<unsigned long long>(b & 0xffffffffffffULL));
    return buf;
}
}  // namespace

// --- Rules ---

FlowRule::FlowRule() : id_(NewGuid()) {}

GlobalEventRule::GlobalEventRule(SerializedType event, std::string target) : subscribeEvent_(std::move(event)) {
    SetFlowState(std::move(target));
}

GlobalEventRule::~GlobalEventRule() = default;

std::string GlobalEventRule::DisplayName() const {
    if (subscribeEvent_.typeName.empty()) return "<EMPTY>";
    return subscribeEvent_.ClassName() + " -> " + FlowState();
}

std::type_index GlobalEventRule::EventType() const {
    const Platform::ClassInfo* c = subscribeEvent_.Type();
    return c ? c->type : std::type_index(typeid(Platform::Object));
}

// Clears the flag first, so an event heard during an earlier stay cannot fire the rule at once.
// The handler holds a bare this: the rule must stay at its address while subscribed.
void GlobalEventRule::OnActivate() {
    isValid_ = false;
    subscription_ = GlobalEvents::Subscription::ToType(
        EventType(), GlobalEvents::GlobalEventsManager::Handler([this](Platform::Object& e) { OnGlobalEvent(e); }));
}

void GlobalEventRule::OnDeactivate() {
    isValid_ = false;
    subscription_.Reset();
}

// Only records the event; the transition waits for CheckRules, so the state is not switched in the
// middle of the raise.
void GlobalEventRule::OnGlobalEvent(Platform::Object&) { isValid_ = true; }

// --- States and library ---

FlowState::FlowState() : id_(NewGuid()) {}

// The first match wins when two states share a name. The pointer survives later additions, since
// the vector holds unique_ptrs, but not RemoveState.
FlowState* FlowLibrary::GetState(const std::string& name) const {
    for (const auto& s : states_)
        if (s->DisplayName() == name) return s.get();
    return nullptr;
}

FlowState& FlowLibrary::AddState() {
    states_.push_back(std::make_unique<FlowState>());
    return *states_.back();
}

// Destroys the state, so no controller may still be in it. An unknown pointer removes nothing.
void FlowLibrary::RemoveState(FlowState* state) {
    std::erase_if(states_, [state](const auto& s) { return s.get() == state; });
}

// Stops at the first problem with error set, and the half-built library is dropped. Names are
// resolved while reading, so templates and event classes must be registered beforehand.
std::unique_ptr<FlowLibrary> FlowLibrary::FromJson(const std::string& text, const std::string& source,
                                                   std::string& error) {
    namespace json = boost::json;
    json::parse_options opt;
    opt.max_depth = 64;
    boost::system::error_code ec;
    json::value root = json::parse(text, ec, {}, opt);
    if (ec) {
        error = source + ": not valid JSON (" + ec.message() + ")";
        return nullptr;
    }
    auto fail = [&](const std::string& what) {
        error = source + ": " + what;
        return nullptr;
    };
    if (!root.is_object()) return fail("expected an object with \"initialState\" and \"states\"");
    const json::object& o = root.as_object();
    auto lib = std::make_unique<FlowLibrary>();
    const json::value* init = o.if_contains("initialState");
    if (init && !init->is_string()) return fail("\"initialState\" must be a text");
    if (init) lib->initialState_ = std::string(init->as_string());
    const json::value* states = o.if_contains("states");
    if (!states || !states->is_array()) return fail("\"states\" must be an array");
    for (const json::value& sv : states->as_array()) {
        if (!sv.is_object()) return fail("every state must be an object");
        const json::object& so = sv.as_object();
        FlowState& state = lib->AddState();
        const json::value* name = so.if_contains("name");
        if (!name || !name->is_string()) return fail("a state without a \"name\" text");
        state.SetDisplayName(std::string(name->as_string()));
        const std::string where = "state '" + state.DisplayName() + "'";
        if (const json::value* t = so.if_contains("templates")) {
            if (!t->is_array()) return fail(where + ": \"templates\" must be an array");
            for (const json::value& tv : t->as_array()) {
                if (!tv.is_string()) return fail(where + ": template names must be texts");
                std::string tname(tv.as_string());
                const Platform::TemplateInfo* info = Platform::Templates::Instance().Find(tname);
                if (!info) return fail(where + " names unknown template '" + tname + "'");
                state.MutableTemplates().push_back(info->id);
            }
        }
        if (const json::value* r = so.if_contains("rules")) {
            if (!r->is_array()) return fail(where + ": \"rules\" must be an array");
            for (const json::value& rv : r->as_array()) {
                const json::object* ro = rv.if_object();
                const json::value* ev = ro ? ro->if_contains("event") : nullptr;
                const json::value* target = ro ? ro->if_contains("target") : nullptr;
                if (!ev || !ev->is_string() || !target || !target->is_string())
                    return fail(where + ": every rule needs \"event\" and \"target\" texts");
                SerializedType type{std::string(ev->as_string())};
                if (!type.Type())
                    return fail(where + " names unknown event class '" + type.typeName + "' (" + type.typeName +
                                " is not a valid class type.)");
                state.AddRule(std::make_unique<GlobalEventRule>(type, std::string(target->as_string())));
            }
        }
    }
    // Every name the machine will look up must exist.
    const std::string controller = "FlowController [FlowController]";
    if (lib->initialState_.empty()) return fail(controller + " no initial state!");
    if (!lib->GetState(lib->initialState_)) return fail(controller + " invalid initial state!");
    // Targets are checked once all states are read, because a rule may point to a state further
    // down the list.
    for (const auto& s : lib->states_)
        for (const auto& rule : s->Rules())
            if (!lib->GetState(rule->FlowState()))
                return fail("state '" + s->DisplayName() + "', rule '" + rule->DisplayName() + "': " + controller +
                            " cannot activate invalid state!");
    return lib;
}

// --- FlowStateComponent ---

void FlowStateComponent::OnActivate(const std::string& newState) {
    // An inactive object announces nothing. The name is copied into the callback because the
    // reference may no longer be good at the end of the frame.
    if (!Object().ActiveInHierarchy()) return;
    Object().GetEngine().WaitEndOfFrame(Token(), [this, newState] { OnActivation.Invoke(newState); });
}

void FlowStateComponent::OnDeactivate() {
    // On this path OnDeactivation is not invoked.
    if (destroyOnDeactivation_) {
        Object().GetEngine().Destroy(Object());
        return;
    }
    if (!Object().ActiveInHierarchy()) return;
    Object().GetEngine().WaitEndOfFrame(Token(), [this] { OnDeactivation.Invoke(); });
}

// --- FlowController ---

std::string FlowController::Prefix() const { return "FlowController [" + Object().Name() + "]"; }

void FlowController::Fail(const std::exception& e) {
    failed_ = true;
    failureMessage_ = e.what();
    Platform::Log::Error(failureMessage_);
    Object().GetEngine().RequestQuit(1);
}

void FlowController::Start() {
    try {
        if (initialState.empty() && library) initialState = library->InitialState();
        if (initialState.empty()) throw GlobalEvents::ArgumentException(Prefix() + " no initial state!", "initialState");
        // Raised before Activate arms the initial state's rules, so they do not hear it.
        GlobalEvents::GlobalEventsManager::Raise(GlobalEvents::AppStartedEvent{});
        FlowState* initial = library ? library->GetState(initialState) : nullptr;
        // Announces the state before its objects exist; the second SetCurrent, inside Activate,
        // sees the same state and raises nothing.
        SetCurrent(initial);
        if (!initial) throw GlobalEvents::ArgumentException(Prefix() + " invalid initial state!", "initialState");
        Activate(initial);
    } catch (const std::exception& e) {
        Fail(e);
    }
}

// Also renames the object, which Prefix quotes: in state Login the prefix reads FlowController
// [FlowController [Login]].
void FlowController::SetCurrent(FlowState* state) {
    FlowState* previous = currentState_;
    currentState_ = state;
    Object().SetName("FlowController [" + (state ? state->DisplayName() : std::string()) + "]");
    if (state && state != previous)
        GlobalEvents::GlobalEventsManager::Raise(GlobalEvents::FlowStateChangedEvent(state->DisplayName()));
}

template <class F>
void FlowController::Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Fail(e);
    }
}

void FlowController::ActivateState(const std::string& stateName) {
    Guarded([&] { Activate(library ? library->GetState(stateName) : nullptr); });
}

void FlowController::ActivateState(FlowState* state) {
    Guarded([&] { Activate(state); });
}

// Going from A with templates 1 and 2 to B with 2 and 3 retires 1, tells 2 about the change and
// creates 3. The null test precedes Deactivate, so a bad request leaves the current state and its
// rules as they were.
void FlowController::Activate(FlowState* state) {
    if (!state) throw GlobalEvents::ArgumentException(Prefix() + " cannot activate invalid state!", "state");
    Deactivate(state);
    for (int templateId : state->Templates()) {
        bool live = false;
        // The ref is tested before the raw component pointer is used, as the object may have been
        // destroyed since.
        for (const Live& l : gos)
            if (l.ref && l.component->TemplateId() == templateId) live = true;
        if (!live) CreateFromTemplate(templateId, *state);
    }
    // Armed before SetCurrent, so a rule on FlowStateChangedEvent hears this change and the
    // CheckRules below can act on it.
    for (const auto& rule : state->Rules()) rule->OnActivate();
    SetCurrent(state);
    Platform::Log::Info("FlowController: activated state '" + state->DisplayName() + "'");
    CheckRules();
}

void FlowController::Deactivate(FlowState* next) {
    if (!currentState_) return;
    if (next) {
        // A copy, because entries are erased from gos inside the loop.
        std::vector<Live> copy = gos;
        for (const Live& l : copy) {
            if (!l.ref) continue;
            const auto& t = next->Templates();
            if (std::find(t.begin(), t.end(), l.component->TemplateId()) != t.end()) {
                l.component->OnStateChanged(next->DisplayName());
            } else {
                l.component->OnDeactivate();
                // Forgotten even if the object lives on, so a later state with this template gets
                // a new instance.
                std::erase_if(gos, [&](const Live& x) { return x.component == l.component; });
            }
        }
    }
    // Disarming clears the flags: an event heard but not yet acted on is dropped with the state.
    for (const auto& rule : currentState_->Rules()) rule->OnDeactivate();
}

void FlowController::CreateFromTemplate(int templateId, FlowState& state) {
    const Platform::TemplateInfo* info = Platform::Templates::Instance().Find(templateId);
    // Logged, not thrown: the state is entered without this object.
    if (!info) {
        Platform::Log::Error(Prefix() + " unknown template " + std::to_string(templateId));
        return;
    }
    Platform::SceneObject* o = Platform::Templates::Instance().Instantiate(Object().GetEngine(), *info);
    if (!o) return;
    Platform::Transform& t = o->GetTransform();
    t.SetLocalPosition({0, 0, 0});
    t.SetLocalRotation(Platform::IdentityRotation());
    t.SetLocalScale({1, 1, 1});
    t.SetPosition({0, 0, 0});
    t.SetParent(&GetTransform(), true);
    IFlowStateComponent* fsc = nullptr;
    Platform::Component* comp = nullptr;
    // The first component with the interface speaks for the object; failing that, a
    // FlowStateComponent is added, so that the entry in gos has one.
    for (const auto& c : o->Components()) {
        if (auto* f = dynamic_cast<IFlowStateComponent*>(c.get())) {
            fsc = f;
            comp = c.get();
            break;
        }
    }
    if (!fsc) {
        auto& added = o->AddComponent<FlowStateComponent>();
        fsc = &added;
        comp = &added;
    }
    TRALVO_ASSERT(fsc && comp, "the created object has no flow state component");
    fsc->SetTemplateId(templateId);
    fsc->OnActivate(state.DisplayName());
    gos.push_back({comp->MakeRef(), fsc});
}

// With several valid rules the first in list order wins, because the activation clears the flags
// of the old state's event rules before the loop goes on. A rule leading to the current state is
// ignored.
void FlowController::CheckRules() {
    FlowState* state = currentState_;
    if (!state) return;
    for (const auto& rule : state->Rules()) {
        if (rule->IsValid() && rule->FlowState() != CurrentStateName())
            Activate(library ? library->GetState(rule->FlowState()) : nullptr);
    }
}

void FlowController::Update() {
    // A rule with a bad target stays valid, so without this it would fail again on every frame.
    if (failed_) return;
    Guarded([&] { CheckRules(); });
}

void FlowController::OnDisable() {
    // The null makes CheckRules return at once; the copy is kept for OnDestroy, which still has
    // rules to disarm.
    stateAtDisable_ = currentState_;
    currentState_ = nullptr;
}

void FlowController::OnDestroy() {
    // Destruction disables first; the state current until then is the one to disarm.
    FlowState* state = currentState_ ? currentState_ : stateAtDisable_;
    if (state)
        for (const auto& rule : state->Rules()) rule->OnDeactivate();
    // Raised after disarming, so the last state's rules do not hear it.
    GlobalEvents::GlobalEventsManager::Raise(GlobalEvents::AppStoppedEvent{});
}

// --- Scene guard ---

void SceneFlowGuard::Awake() {
    // A scene without a SceneFlowStart gives way to scene 0.
    if (!Object().GetEngine().FindObjectOfType<SceneFlowStart>()) Object().GetEngine().LoadScene(0);
}

}  // namespace ArvoTools::Flow
