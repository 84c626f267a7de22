#pragma once
// The login form: a resident logs in with zip code, house number, optional addition and PIN,
// a planner with e-mail and password. One object of the login state; it hides (and then
// destroys itself) when the state ends.
//
// What a login does: the form goes non-interactable, the central manager logs in, and the
// answer either brings the form back with "Inloggen is niet gelukt" and the backend's text,
// or runs the environment check ("Andere enviroment"), the privacy statement when the terms
// are not yet accepted, remembers the login fields when asked, and raises the login event of
// the account's type, on which the flow moves on.
//
// The typed values are outside input: they are cut to a sane length, stripped of control
// characters, and the PIN and password are masked on screen and never logged.
//
// Lifecycle: Start builds the connections (Init) and subscribes to EnviromentChangedEvent;
// Update reads Tab and Return through the fields. Main thread only.
#include <string>
#include <vector>

#include "platform/Signal.h"
#include <vector>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "ui/UIScreen.h"

namespace ArvoTools::Flow {
class FlowStateComponent;
}
namespace Platform::UI {
class Button;
class CanvasGroup;
class InputField;
class Text;
class Toggle;
}  // namespace Platform::UI
namespace Platform {
class SceneObject;
}

namespace Velto::UI {

class LoginScreen : public UIScreen {
public:
    // Longest value a field takes, in code points (zip codes and house numbers are far shorter;
    // the limit only keeps pasted text from growing without bound).
    static constexpr int kFieldLimit = 120;

    Platform::UI::CanvasGroup* canvasGroup = nullptr;
    Platform::UI::Button* btnSwitch = nullptr;  // the mode switch
    Platform::UI::Toggle* tglSwitch = nullptr;  // on in planner mode
    Platform::UI::Toggle* tglRemember = nullptr;
    Platform::UI::Button* btnLogin = nullptr;
    Platform::UI::Button* btnPrivacy = nullptr;
    Platform::UI::InputField* inputEmail = nullptr;
    Platform::UI::InputField* inputPass = nullptr;
    Platform::UI::InputField* inputStreet = nullptr;     // house number
    Platform::UI::InputField* inputStreetNum = nullptr;  // house-number addition
    Platform::UI::InputField* inputPostcode = nullptr;
    Platform::UI::InputField* inputPincode = nullptr;
    std::vector<Platform::UI::InputField*> plannerInputfields;
    std::vector<Platform::UI::InputField*> tenantInputfields;
    ArvoTools::Flow::FlowStateComponent* fsComponent = nullptr;
    // The two field groups and the mode's texts, switched with the mode.
    Platform::SceneObject* plannerGroup = nullptr;
    Platform::SceneObject* tenantGroup = nullptr;
    Platform::UI::Text* txtModeHint = nullptr;
    Platform::UI::Text* txtSwitch = nullptr;

    bool planner = false;
    int selectedTabIndex = 0;
    std::string enviromentName = "Production";
    // Set while the hide animation should bring the form back in the other mode.
    bool alternateLogin = false;

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnHideDone() override;

    void Init();
    void Login();
    void TenantPlanerToggle();
    void PrivacyButton_Clicked();
    void ClearCache();
    void CheckLoginButton();
    // Tab and Return, as the fields report them.
    void OnFieldKey(Platform::UI::InputField* field, int key);

    // The values as they are sent: spaces removed, the addition upper case.
    static std::string WithoutSpaces(const std::string& text);
    // Outside input made safe to hold: no control characters, at most kFieldLimit code points.
    static std::string Sanitised(const std::string& text);
    // The planner rule of the login button: an "@" and a "." in the e-mail.
    static bool LooksLikeEmail(const std::string& email);

private:
    void OnLoginResult(bool ok, const std::string& error);
    void ContinueAfterEnvironmentCheck();
    void EnvironmentCheck(std::function<void()> next);
    void RememberCredentials();
    void RaiseLoginEvent();
    void FillRemembered();
    void ApplyMode();
    void OnEnviromentChanged(EnviromentChangedEvent& e);
    const std::vector<Platform::UI::InputField*>& CurrentFields() const;

    std::vector<Platform::Connection> connections_;
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
    bool initialised_ = false;
};

// Clears the local cache as the login screen and the environment selector do: every file
// directly in the data directory, the preferences, the "/Cached" folder; then the "Cache legen"
// message, whose "OK" quits the app. Kept saves (their own folder) stay.
void ClearLocalCache(std::function<void()> afterClearing = {});

// Builds the login screen on `root` (template "LoginScreen").
void BuildLoginScreen(Platform::SceneObject& root);

}  // namespace Velto::UI
