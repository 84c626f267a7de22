/*
 * Runs the login form for residents and planners. The planner flag picks the visible group, the
 * rule for the button and the kind of login that is sent. After a successful login the path goes
 * through EnvironmentCheck, which may offer to clear the cache, and then
 * ContinueAfterEnvironmentCheck, which asks for the terms when they are not yet accepted; the
 * credentials are remembered and the logged-in event raised after that. A failed login or refused
 * terms unlock the form again. ClearLocalCache is a free function, so it does not need this
 * screen.
 */
#include "shell/LoginScreen.h"

#include <algorithm>

#include "core/Flow.h"
#include "core/SettingsFile.h"
#include "core/SettingsManager.h"
#include "net/DownloadManager.h"
#include "net/WebRequester.h"
#include "net/WebRequesterSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/SceneObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "session/CentralManager.h"
#include "shell/PrivacyStatementScreen.h"
#include "shell/ShellLook.h"
#include "ui/Messenger.h"

namespace Velto::UI {

using ArvoTools::GlobalEvents::GlobalEventsManager;
using Platform::UI::Key;

namespace {

// Decodes one UTF-8 sequence at i; false (and one byte skipped) on a broken one.
bool NextCodePoint(const std::string& s, size_t& i, char32_t& cp, size_t& length) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The leading bits give the length: 0xC3 >> 5 is 6, so two bytes. A byte that can only
    // continue a sequence, 0x80 to 0xBF, matches none of the cases and gives 0.
    length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > s.size()) {
        i += 1;
        return false;
    }
    // Keeps the payload bits of the first byte; the loop adds six bits per following byte. The
    // bytes C3 A9 give 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < length; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        // Following bytes must begin with the bits 10. On a mismatch just the first byte is
        // skipped, so a valid character that starts right after it is still found.
        if ((cc >> 6) != 2) {
            i += 1;
            return false;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += length;
    return true;
}

}  // namespace

// Removes the plain space character and nothing else: "1234 AB" becomes "1234AB", while a tab
// stays.
std::string LoginScreen::WithoutSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// The limit counts characters, not bytes, and dropped ones do not use it up. Accepted characters
// are copied with their original bytes, so sanitising a clean text again changes nothing; the
// field callback in Init depends on that.
std::string LoginScreen::Sanitised(const std::string& text) {
    std::string out;
    size_t i = 0;
    int count = 0;
    while (i < text.size() && count < kFieldLimit) {
        const size_t begin = i;
        char32_t cp = 0;
        size_t length = 0;
        if (!NextCodePoint(text, i, cp, length)) continue;  // broken bytes are dropped
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 ||
            cp == 0xFFFD)
            continue;  // controls, line separators and the mark of broken bytes
        out.append(text, begin, length);
        ++count;
    }
    return out;
}

// A rough test that just decides whether the button can be pressed; "a.b@c" passes, as the place
// of the dot does not matter.
bool LoginScreen::LooksLikeEmail(const std::string& email) {
    return !email.empty() && email.find('@') != std::string::npos && email.find('.') != std::string::npos;
}

void LoginScreen::Start() {
    UIScreen::Start();
    // No head-mounted display mode exists on this platform; nothing to switch off.
    subscriptions_.push_back(ArvoTools::GlobalEvents::Subscription::To(this, &LoginScreen::OnEnviromentChanged));
    // The environment in use until a choice is made: the settings' default one.
    if (const WebRequesterSetting* s = ArvoTools::Util::SettingsFile<WebRequesterSettings>::Instance().Default())
        enviromentName = s->Name();
    Init();
    // Hidden after Init, so that the filled-in form does not flash up before its animation.
    if (canvasGroup) canvasGroup->alpha = 0;  // until the show animation runs
}

void LoginScreen::OnDestroy() { subscriptions_.clear(); }

// Connects the form once, from Start. Controls that were not assigned are skipped, so a layout may
// leave some out.
void LoginScreen::Init() {
    if (!fsComponent) fsComponent = Object().GetComponentInParent<ArvoTools::Flow::FlowStateComponent>();
    if (fsComponent) {
        fsComponent->SetDestroyOnDeactivation(false);
        connections_.push_back(fsComponent->OnActivation.Add([this](const std::string&) { Show(0); }));
        connections_.push_back(fsComponent->OnDeactivation.Add([this] { Hide(0); }));
    }
    if (btnLogin) connections_.push_back(btnLogin->onClick.Add([this] { Login(); }));
    if (btnPrivacy) connections_.push_back(btnPrivacy->onClick.Add([this] { PrivacyButton_Clicked(); }));
    if (btnSwitch) connections_.push_back(btnSwitch->onClick.Add([this] { TenantPlanerToggle(); }));
    for (Platform::UI::InputField* f : {inputEmail, inputPass, inputStreet, inputStreetNum, inputPostcode, inputPincode}) {
        if (!f) continue;
        f->characterLimit = kFieldLimit;
        connections_.push_back(f->onValueChanged.Add([this, f](const std::string& text) {
            // Pasted control characters or broken bytes never stay in a field.
            std::string clean = Sanitised(text);
            // Clean text passes unchanged, so if SetText triggers this callback again, it stops
            // there.
            if (clean != text) f->SetText(clean);
            CheckLoginButton();
        }));
        // Key presses come from the shell's own field type; a plain input field works without Tab
        // and Enter handling.
        if (auto* shellField = dynamic_cast<Shell::ShellInputField*>(f))
            connections_.push_back(shellField->onKey.Add([this, f](Key k) { OnFieldKey(f, static_cast<int>(k)); }));
    }
    CheckLoginButton();
    FillRemembered();
    // Coming back to the login drops the project, location and sub-area chosen in an earlier
    // session.
    if (CentralManager* m = CentralManager::Instance()) {
        m->SetSelectedProject(nullptr);
        m->SetSelectedLocation(nullptr);
        m->SetSelectedSubArea(nullptr);
    }
    ApplyMode();
    initialised_ = true;
}

// Passwords and PINs are not part of the remembered data, so those fields stay as they are. Stored
// values are sanitised like typed ones.
void LoginScreen::FillRemembered() {
    SettingsManager& s = SettingsManager::Instance();
    if (!s.HasLoginData()) return;
    // By its use here and in Login, inputStreet holds the house number and inputStreetNum the
    // addition to it.
    if (inputStreet) inputStreet->SetText(Sanitised(s.LoginHouseNumber()));
    if (inputPostcode) inputPostcode->SetText(Sanitised(s.LoginPostcode()));
    if (inputStreetNum) inputStreetNum->SetText(Sanitised(s.LoginActualHouseNumber()));
    if (inputEmail) inputEmail->SetText(Sanitised(s.LoginUsername()));
    if (tglRemember) tglRemember->SetIsOn(true);
}

// A planner needs a plausible e-mail address; the password is not looked at. A resident needs the
// house number, postcode and PIN, while the addition may stay empty.
void LoginScreen::CheckLoginButton() {
    if (!inputStreet && !inputEmail) return;
    if (!btnLogin) return;
    if (planner) {
        btnLogin->interactable = inputEmail && LooksLikeEmail(inputEmail->GetText());
    } else {
        btnLogin->interactable = inputStreet && inputPostcode && inputPincode && !inputStreet->GetText().empty() &&
                                 !inputPostcode->GetText().empty() && !inputPincode->GetText().empty();
    }
}

const std::vector<Platform::UI::InputField*>& LoginScreen::CurrentFields() const {
    return planner ? plannerInputfields : tenantInputfields;
}

void LoginScreen::OnFieldKey(Platform::UI::InputField* field, int key) {
    const auto k = static_cast<Key>(key);
    if (k == Key::Tab) {
        const auto& fields = CurrentFields();
        if (fields.empty()) return;
        auto it = std::find(fields.begin(), fields.end(), field);
        // Tab goes round: from the last of three fields, next is 3 and wraps to 0. A field that is
        // not in the current list also leads to the first one.
        size_t next = it == fields.end() ? 0 : static_cast<size_t>(it - fields.begin()) + 1;
        if (next >= fields.size()) next = 0;
        selectedTabIndex = static_cast<int>(next);
        Platform::UI::EventSystem::SetSelected(fields[next]);
        fields[next]->ActivateInputField();
    } else if (k == Key::Enter) {
        // Return acts as the button, and only while the button could be pressed.
        if (btnLogin && btnLogin->IsInteractable()) Login();
    }
}

void LoginScreen::Update() {}

void LoginScreen::TenantPlanerToggle() {
    PlayUIAudioEvent sound;
    sound.Category = SoundCategory::ui_swipe;
    GlobalEventsManager::Raise(sound);
    // Off during the switch; CheckLoginButton at the end sets it by the rule of the new mode.
    if (btnLogin) btnLogin->interactable = false;
    if (Platform::Animator* a = GetAnimator()) {
        // Both triggers are picked from the old mode, so this has to come before planner is
        // flipped: leaving planner mode sets "user" and clears a waiting "planner".
        a->ResetTrigger(planner ? "planner" : "user");
        a->SetTrigger(planner ? "user" : "planner");
    }
    planner = !planner;
    ApplyMode();
    CheckLoginButton();
}

// Brings the visible controls in line with the planner flag and changes no mode itself, so Init
// can use it for the first state too. The toggle is set without notifying, so its listeners do not
// take this for a click.
void LoginScreen::ApplyMode() {
    if (plannerGroup) plannerGroup->SetActive(planner);
    if (tenantGroup) tenantGroup->SetActive(!planner);
    if (tglSwitch) tglSwitch->SetIsOnWithoutNotify(planner);
    if (txtModeHint)
        txtModeHint->text = planner ? "Log in met uw e-mailadres en wachtwoord."
                                    : "Log in met de postcode, het huisnummer en de pincode van uw woning.";
    if (txtSwitch) txtSwitch->text = planner ? "Inloggen als bewoner" : "Inloggen als planner";
    selectedTabIndex = 0;
}

void LoginScreen::PrivacyButton_Clicked() { PrivacyStatementScreen::Show(true, {}); }

void LoginScreen::Login() {
    CentralManager* manager = CentralManager::Instance();
    if (!manager) {
        Platform::Log::Error("[LoginScreen.Login] the scene has no central manager");
        return;
    }
    // Locks the form while the request is under way, so that a second login cannot be sent from
    // it. OnLoginResult unlocks it on failure.
    if (canvasGroup) canvasGroup->interactable = false;
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    // The answer may come after the screen is destroyed; the life token is checked before any
    // member is used.
    auto done = [this, alive](bool ok, CentralManager::UserPtr, const std::string& error) {
        if (alive.expired() || !alive.lock()->alive) return;
        OnLoginResult(ok, error);
    };
    if (planner) {
        // The password goes through unchanged, since spaces may belong to it; the e-mail address
        // loses its spaces.
        manager->LogIn(WithoutSpaces(inputEmail ? inputEmail->GetText() : ""), inputPass ? inputPass->GetText() : "",
                       done);
    } else {
        std::string addition = WithoutSpaces(inputStreetNum ? inputStreetNum->GetText() : "");
        // The addition is sent in capitals, so "a" and "A" are the same house. The parameter is an
        // unsigned char because toupper is undefined for negative values.
        std::transform(addition.begin(), addition.end(), addition.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        manager->LogIn(WithoutSpaces(inputStreet ? inputStreet->GetText() : ""), addition,
                       WithoutSpaces(inputPostcode ? inputPostcode->GetText() : ""),
                       WithoutSpaces(inputPincode ? inputPincode->GetText() : ""), done);
    }
    PlayUIAudioEvent sound;
    sound.Category = SoundCategory::ui_click;
    GlobalEventsManager::Raise(sound);
}

// Success leaves the form locked, because the checks that follow can still open dialogs over it.
void LoginScreen::OnLoginResult(bool ok, const std::string& error) {
    if (!ok) {
        if (canvasGroup) canvasGroup->interactable = true;
        if (SettingsManager::Instance().HasLoginData()) FillRemembered();
        if (Messenger* m = Messenger::Instance()) m->AddJsonErrorMessage("Inloggen is niet gelukt", error);
        GlobalEventsManager::Raise(LogInFailedEvent{});
        return;
    }
    EnvironmentCheck([this] { ContinueAfterEnvironmentCheck(); });
}

// Asks about the cache when the environment differs from the stored one. The first login just
// stores the name, and an equal name goes straight on. Whatever the answer, next runs, unless the
// screen has gone by then. Declining leaves the stored name as it was, so the question returns at
// the next login.
void LoginScreen::EnvironmentCheck(std::function<void()> next) {
    Platform::Preferences& prefs = Platform::Preferences::Instance();
    if (!prefs.HasKey("enviromentName")) {
        prefs.SetString("enviromentName", enviromentName);
        next();
        return;
    }
    const std::string stored = prefs.GetString("enviromentName");
    if (stored == enviromentName) {
        next();
        return;
    }
    // Without a messenger nobody can be asked; the login goes on and the cache stays.
    Messenger* m = Messenger::Instance();
    if (!m) {
        next();
        return;
    }
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    m->AddDialog("Andere enviroment",
                 "U heeft een andere enviroment geselecteerd (" + enviromentName + ") als afgelopen keer (" + stored +
                     "), de cache moet geleegd word om ervoor te zorgen dat de juiste producten laden",
                 [this, alive, next](bool clear) {
                     if (alive.expired() || !alive.lock()->alive) return;
                     // Cleared before next, so the old files are gone by the time the logged-in
                     // event is raised.
                     if (clear) ClearCache();
                     next();
                 },
                 "Verwijder cache", "Annuleren");
}

void LoginScreen::ContinueAfterEnvironmentCheck() {
    CentralManager* manager = CentralManager::Instance();
    const CentralManager::UserPtr user = manager ? manager->CurrentUser() : nullptr;
    if (!user) return;
    // A planner's session has no background music; the sound player is not part of this app.
    if (user->AcceptedTerms) {
        // Reads the input fields, so it comes before the event, which may move the flow away from
        // this screen.
        RememberCredentials();
        RaiseLoginEvent();
        return;
    }
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    PrivacyStatementScreen::Show(false, [this, alive](bool isYes) {
        if (alive.expired() || !alive.lock()->alive) return;
        if (!isYes) {
            // Refusing the terms undoes the login: listeners are told, the session is closed and
            // the form can be used again.
            GlobalEventsManager::Raise(LogOutEvent{});
            if (CentralManager* m = CentralManager::Instance()) m->LogOut();
            if (canvasGroup) canvasGroup->interactable = true;
            return;
        }
        RememberCredentials();
        RaiseLoginEvent();
        // The login does not wait for this answer. If storing the acceptance fails, the user stays
        // logged in and sees a notification. The callback captures nothing of the screen, so it
        // needs no life token.
        if (CentralManager* m = CentralManager::Instance())
            m->AcceptTerms([](bool ok, const std::string&) {
                if (Messenger* messenger = Messenger::Instance())
                    messenger->AddNotification(ok ? "Succesvol veranderd" : "Mocht geen aanpassing maken");
            });
    });
}

// Stores just what identifies the user, without password or PIN. With the box unticked nothing is
// written.
void LoginScreen::RememberCredentials() {
    if (!tglRemember || !tglRemember->IsOn()) return;
    SettingsManager& s = SettingsManager::Instance();
    if (planner) {
        s.SetPlannerLoginData(WithoutSpaces(inputEmail ? inputEmail->GetText() : ""));
    } else {
        s.SetTenantLoginData(inputStreet ? inputStreet->GetText() : "", inputPostcode ? inputPostcode->GetText() : "",
                             inputStreetNum ? inputStreetNum->GetText() : "");
    }
}

// The account type of the session decides which event goes out, not the mode the form was in.
void LoginScreen::RaiseLoginEvent() {
    CentralManager* manager = CentralManager::Instance();
    if (!manager || !manager->CurrentUser()) return;
    if (manager->CurrentUser()->Type == Data::AccountType::PLANNER) GlobalEventsManager::Raise(PlannerLoggedInEvent{});
    else GlobalEventsManager::Raise(TenantLoggedInEvent{});
}

void LoginScreen::ClearCache() {
    // Copied, so that the callback does not depend on this screen. Storing the name after clearing
    // marks the cache as belonging to this environment, and the question does not come back next
    // time.
    const std::string name = enviromentName;
    ClearLocalCache([name] { Platform::Preferences::Instance().SetString("enviromentName", name); });
}

// Takes effect at the next EnvironmentCheck, which compares this name with the stored one.
void LoginScreen::OnEnviromentChanged(EnviromentChangedEvent& e) { enviromentName = e.enviromentName; }

void LoginScreen::OnHideDone() {
    if (alternateLogin) {
        // The form comes back in the other mode instead of going away.
        alternateLogin = false;
        if (tglSwitch) tglSwitch->SetIsOnWithoutNotify(false);
        // Calls the base of UIScreen directly and so passes over the handling in UIScreen that
        // belongs to a real hide; the screen stays and is shown again.
        AnimatedComponent::OnHideDone();
        Show(0);
        return;
    }
    // Read before the base class runs, so the decision rests on the values at the end of the hide.
    const bool destroys = destroyOnHidden && !tempHide;
    UIScreen::OnHideDone();
    // The screen sits on its own canvas root; the root goes with it.
    if (destroys)
        if (Platform::Transform* parent = Object().GetTransform().Parent())
            Object().GetEngine().Destroy(parent->Object());
}

// Clears first, then runs afterClearing, then tells the user. The callback may be empty. The app
// quits when the message is confirmed; without a messenger it keeps running.
void ClearLocalCache(std::function<void()> afterClearing) {
    ::DownloadManager::ClearCache();
    if (afterClearing) afterClearing();
    Platform::Log::Info("[ClearCache] the local cache was cleared");
    if (Messenger* m = Messenger::Instance())
        m->AddMessage("Cache legen",
                      "De app moet worden afgesloten om ervoor te zorgen dat de cache echt helemaal leeg is. Start hem "
                      "daarna dus even opnieuw op. Sorry! :)",
                      [] {
                          // The engine is looked up at the moment of the click, so the message
                          // holds no pointer to it.
                          if (Platform::Engine* e = Platform::Engine::Current()) e->RequestQuit(0);
                      },
                      "OK");
}

}  // namespace Velto::UI
