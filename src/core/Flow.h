#pragma once
// The flow state machine: which screens and objects exist at any moment.
//
// A FlowLibrary (assets/flow/FlowLibrary.json) lists named states; each names
// the templates that must exist while it is current and rules "when event E is
// raised, go to state S". The FlowController (one per scene) enters the initial
// state at start, checks the current state's rules every frame and after each
// activation, and on a switch keeps the objects both states list, retires the
// others and creates the missing ones. Main thread only.
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "core/GlobalEventsManager.h"
#include "core/Reflect.h"
#include "core/SceneSingleton.h"
#include "platform/Signal.h"

namespace ArvoTools::Flow {

class FlowRule {
public:
    FlowRule();
    virtual ~FlowRule() = default;
    virtual std::string DisplayName() const = 0;
    virtual void DoUpdate() {}
    virtual void OnActivate() = 0;
    virtual void OnDeactivate() = 0;

    bool IsValid() const { return isValid_; }
    const std::string& Id() const { return id_; }
    const std::string& FlowState() const { return flowState_; }
    void SetFlowState(std::string target) { flowState_ = std::move(target); }

protected:
    bool isValid_ = false;

private:
    std::string id_;
    std::string flowState_;
};

// Fires when its event class is raised; the event's content is ignored.
class GlobalEventRule : public FlowRule {
public:
    GlobalEventRule() = default;
    GlobalEventRule(SerializedType event, std::string target);
    ~GlobalEventRule() override;

    std::string DisplayName() const override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnGlobalEvent(Platform::Object& e);
    const SerializedType& SubscribeEvent() const { return subscribeEvent_; }

private:
    std::type_index EventType() const;
    SerializedType subscribeEvent_;
    GlobalEvents::Subscription subscription_;  // while its state is current
};

class FlowState {
public:
    FlowState();
    const std::string& DisplayName() const { return displayName_; }
    void SetDisplayName(std::string n) { displayName_ = std::move(n); }
    // Template ids (Platform::Templates) in list order.
    const std::vector<int>& Templates() const { return templates_; }
    std::vector<int>& MutableTemplates() { return templates_; }
    const std::vector<std::unique_ptr<FlowRule>>& Rules() const { return rules_; }
    void AddRule(std::unique_ptr<FlowRule> rule) { rules_.push_back(std::move(rule)); }
    const std::string& Id() const { return id_; }

private:
    std::string displayName_;
    std::vector<int> templates_;
    std::vector<std::unique_ptr<FlowRule>> rules_;
    std::string id_;
};

class FlowLibrary {
public:
    const std::vector<std::unique_ptr<FlowState>>& States() const { return states_; }
    // First state with exactly this name, or null.
    FlowState* GetState(const std::string& name) const;
    FlowState& AddState();
    void RemoveState(FlowState* state);
    const std::string& InitialState() const { return initialState_; }
    void SetInitialState(std::string s) { initialState_ = std::move(s); }

    // Reads the library's JSON form:
    //   {"initialState": "Login",
    //    "states": [{"name": "Login", "templates": ["LoginScreen"],
    //                "rules": [{"event": "Velto.TenantLoggedInEvent", "target": "Dwelling"}]}]}
    // Templates must be registered, event classes known, rule targets and the initial
    // state must exist. On a fault: null and an error that names the source and the fault.
    static std::unique_ptr<FlowLibrary> FromJson(const std::string& text, const std::string& source,
                                                 std::string& error);

private:
    std::vector<std::unique_ptr<FlowState>> states_;
    std::string initialState_;
};

// What the controller needs of the component standing for an object it created.
class IFlowStateComponent {
public:
    virtual ~IFlowStateComponent() = default;
    virtual int TemplateId() const = 0;
    virtual void SetTemplateId(int id) = 0;
    virtual bool DestroyOnDeactivation() const = 0;
    virtual void OnActivate(const std::string& newState) = 0;
    virtual void OnDeactivate() = 0;
    virtual void OnStateChanged(const std::string& state) = 0;
    virtual Platform::Component& AsComponent() = 0;
};

class FlowStateComponent : public Platform::Component, public IFlowStateComponent {
public:
    Platform::Signal<const std::string&> OnActivation;
    Platform::Signal<> OnDeactivation;

    int TemplateId() const override { return templateId_; }
    void SetTemplateId(int id) override { templateId_ = id; }
    bool DestroyOnDeactivation() const override { return destroyOnDeactivation_; }
    void SetDestroyOnDeactivation(bool d) { destroyOnDeactivation_ = d; }
    // At the end of the frame (after the object's own start-up), calls OnActivation.
    void OnActivate(const std::string& newState) override;
    // Destroys the object at once, or calls OnDeactivation at the end of the frame.
    void OnDeactivate() override;
    void OnStateChanged(const std::string&) override {}
    Platform::Component& AsComponent() override { return *this; }

private:
    int templateId_ = 0;
    bool destroyOnDeactivation_ = true;
};

class FlowController : public ArvoTools::Util::SceneSingleton<FlowController> {
public:
    std::shared_ptr<FlowLibrary> library;
    std::string initialState;

    FlowState* CurrentState() const { return currentState_; }
    std::string CurrentStateName() const { return currentState_ ? currentState_->DisplayName() : std::string(); }
    // On broken data (no such state) the activation ends as it stands: the failure is logged
    // and the controller fails, as at start-up; nothing is thrown to the caller.
    void ActivateState(const std::string& stateName);
    void ActivateState(FlowState* state);
    // Set when the start-up or an activation failed on broken data; the message is logged.
    bool Failed() const { return failed_; }
    const std::string& FailureMessage() const { return failureMessage_; }

    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Live {
        Platform::Ref<Platform::Component> ref;
        IFlowStateComponent* component;
    };
    // Throws ArgumentException on broken data; the public entries catch it.
    void Activate(FlowState* state);
    template <class F>
    void Guarded(F&& f);
    void SetCurrent(FlowState* state);
    void Deactivate(FlowState* next);
    void CreateFromTemplate(int templateId, FlowState& state);
    void CheckRules();
    void Fail(const std::exception& e);
    std::string Prefix() const;

    FlowState* currentState_ = nullptr;
    FlowState* stateAtDisable_ = nullptr;
    std::vector<Live> gos;
    bool failed_ = false;
    std::string failureMessage_;
};

// Marker of the start scene.
class SceneFlowStart : public Platform::Component {};
// In every other scene: when the start scene's marker is missing, loads build index 0.
class SceneFlowGuard : public Platform::Component {
public:
    void Awake() override;
};

// Enter/Exit callback lists called by an animation state machine.
class EnterExitStateEvents : public Platform::Component {
public:
    Platform::Signal<> Enter;
    Platform::Signal<> Exit;
    void OnStateEnter() { Enter.Invoke(); }
    void OnStateExit() { Exit.Invoke(); }
};

}  // namespace ArvoTools::Flow
