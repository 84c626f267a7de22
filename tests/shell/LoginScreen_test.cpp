// The login form as a person uses it: the button's enabling rules in both modes, Return, a
// failed login, the privacy statement's answers, the environment question, and outside input
// in the fields. The backend is answered from memory.
#include "shell/LoginScreen.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ShellScene.h"
#include "core/Flow.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIQuery.h"
#include "shell/PrivacyStatementScreen.h"

using namespace ShellTest;
using Platform::UI::InputField;
using Platform::UI::Key;
using Velto::UI::LoginScreen;

namespace {

// The recorders are in place before the form opens, so an event raised while it opens would show
// up in s.raised too.
struct LoginScene : Scene {
    LoginScreen* screen = nullptr;
    LoginScene() {
        Record<Velto::TenantLoggedInEvent>("tenant");
        Record<Velto::PlannerLoggedInEvent>("planner");
        Record<Velto::LogOutEvent>("logout");
        Record<Velto::LogInFailedEvent>("failed");
        Open();
    }
    // May be called again within a test: it builds another form and points screen at it, and the
    // helpers below then work on the new one. Nothing here removes the earlier form.
    void Open() {
        Platform::SceneObject* o = Platform::Templates::Instance().Instantiate(*engine, "LoginScreen");
        screen = o->GetComponentInChildren<LoginScreen>(true);
        Frame();  // Start
        // Activates the form's state by hand, in place of a running flow. It follows the frame
        // that starts the component.
        o->GetComponent<ArvoTools::Flow::FlowStateComponent>()->OnActivate("Login");
        Run(0.5);  // the show animation
    }
    // What a finger does: tap the field, then type.
    void Type(InputField* f, const std::string& text) {
        // TextInput is not told which field it is for, so the field has to be selected and
        // activated first.
        Platform::UI::EventSystem::SetSelected(f);
        f->ActivateInputField();
        Platform::UI::EventSystem::TextInput(text);
    }
    // Inside this struct the name Key means this method and hides the enum of the same name, which
    // is why the parameter type is written out in full.
    void Key(InputField* f, Platform::UI::Key k) {
        Platform::UI::EventSystem::SetSelected(f);
        f->ActivateInputField();
        Platform::UI::EventSystem::KeyPress(k);
    }
    // Asks the button itself. The lock on the whole form during a login is read from canvasGroup
    // instead.
    bool LoginEnabled() const { return screen->btnLogin->IsInteractable(); }
    // The field names differ from what goes in them: inputStreet takes the house number and
    // inputStreetNum the addition.
    void FillResident(const std::string& zip, const std::string& number, const std::string& addition,
                      const std::string& pin) {
        Type(screen->inputPostcode, zip);
        Type(screen->inputStreet, number);
        Type(screen->inputStreetNum, addition);
        Type(screen->inputPincode, pin);
    }
};

}  // namespace

// --- The login button ---

TEST(LoginButton, FollowsTheFieldsOfEachMode) {
    // For a planner a is the e-mail address and b the password, while c and d are not typed at
    // all. An address qualifies by having both an @ and a dot; an empty password does not hold the
    // button back.
    struct Case {
        const char* what;
        bool planner;
        std::string a, b, c, d;  // resident: zip, number, addition, PIN; planner: e-mail, password
        bool enabled;
    } cases[] = {
        {"resident, all filled", false, "1011AB", "12", "A", "1234", true},
        {"resident, no addition (it is optional)", false, "1011AB", "12", "", "1234", true},
        {"resident, empty PIN", false, "1011AB", "12", "A", "", false},
        {"resident, empty house number", false, "1011AB", "", "", "1234", false},
        {"resident, empty zip code", false, "", "12", "", "1234", false},
        {"planner, e-mail with @ and .", true, "p@tralvo.nl", "", "", "", true},
        {"planner, the password plays no part", true, "p@tralvo.nl", "geheim", "", "", true},
        {"planner, an @ but no .", true, "p@tralvo", "geheim", "", "", false},
        {"planner, a . but no @", true, "p.tralvo.nl", "geheim", "", "", false},
        {"planner, empty e-mail", true, "", "geheim", "", "", false},
    };
    for (const Case& c : cases) {
        // A new form for each case, which starts in resident mode with nothing left from the case
        // before. Only the planner cases need the toggle.
        LoginScene s;
        if (c.planner) {
            s.screen->TenantPlanerToggle();
            s.Type(s.screen->inputEmail, c.a);
            s.Type(s.screen->inputPass, c.b);
        } else {
            s.FillResident(c.a, c.b, c.c, c.d);
        }
        EXPECT_EQ(s.LoginEnabled(), c.enabled) << c.what;
    }
}

// The button is judged by the fields of the mode in view. After the switch the e-mail field is
// empty, so the button goes off even though the resident's fields still qualify. Back in resident
// mode it is on again without any typing.
TEST(LoginButton, SwitchingModeDisablesItUntilTheOtherModesFieldsQualify) {
    LoginScene s;
    s.FillResident("1011AB", "12", "", "1234");
    ASSERT_TRUE(s.LoginEnabled());
    ASSERT_TRUE(Platform::UI::TapText("Inloggen als planner"));
    EXPECT_TRUE(s.screen->planner);
    EXPECT_FALSE(s.LoginEnabled());
    EXPECT_TRUE(Platform::UI::IsTextVisible("E-mailadres"));
    EXPECT_FALSE(Platform::UI::IsTextVisible("Pincode"));
    ASSERT_TRUE(Platform::UI::TapText("Inloggen als bewoner"));
    EXPECT_TRUE(s.LoginEnabled()) << "the resident's fields were kept";
}

// Return must obey the same rule as the button. The empty PIN makes the first Return do nothing;
// once the PIN is typed, the same key in the same field sends one login.
TEST(LoginButton, ReturnWhileDisabledSendsNothingAndLogsInOnceEnabled) {
    LoginScene s;
    s.answers->Answer(Method::Post, "/loginResident", {200, LoginAnswer(true)});
    s.FillResident("1011 ab", "12", " b ", "");
    s.Key(s.screen->inputPincode, Key::Enter);
    s.Run(0.2);
    EXPECT_EQ(s.Sent("/loginResident"), 0u);
    // A login that had started would have locked the form, so this shows that the first Return did
    // not even begin one.
    EXPECT_TRUE(s.screen->canvasGroup->interactable);

    s.Type(s.screen->inputPincode, "1234");
    s.Key(s.screen->inputPincode, Key::Enter);
    s.Run(0.2);
    // Exactly one request: the earlier Return must not have been saved up and sent along with this
    // one.
    ASSERT_EQ(s.Sent("/loginResident"), 1u);
    const std::string body = s.Body("/loginResident");
    // Spaces removed; the addition upper case; the zip code as typed otherwise (the backend
    // and the manager write it the Dutch way).
    EXPECT_NE(body.find("\"1011AB\""), std::string::npos) << body;
    // The quotes are part of the search, so the addition typed as b between two spaces has to
    // arrive as B alone; a space left on either side would not match.
    EXPECT_NE(body.find("\"B\""), std::string::npos) << body;
    EXPECT_EQ(s.Count("tenant"), 1u);
}

// Five presses over four fields, starting from the first: they reach t[1], t[2], t[3], wrap to
// t[0] and go on to t[1]. Each press is sent to the field the previous one selected, so a Tab that
// skips or sticks changes the whole row.
TEST(LoginButton, TabMovesThroughTheModesFieldsAndWraps) {
    LoginScene s;
    std::vector<InputField*> visited;
    InputField* f = s.screen->tenantInputfields.front();
    for (int i = 0; i < 5; ++i) {
        s.Key(f, Key::Tab);
        // The selection can be something other than an input field; the cast then gives null and
        // the next line stops the test before the pointer is used.
        f = dynamic_cast<InputField*>(Platform::UI::EventSystem::Selected());
        ASSERT_NE(f, nullptr);
        visited.push_back(f);
    }
    const auto& t = s.screen->tenantInputfields;
    EXPECT_EQ(visited, (std::vector<InputField*>{t[1], t[2], t[3], t[0], t[1]}));
}

// --- The answer of the backend ---

TEST(LoginResult, FailureShowsTheBackendsTextAndGivesTheFormBack) {
    LoginScene s;
    s.answers->Answer(Method::Post, "/loginResident",
                      {401, R"({"error":{"message":"De combinatie van postcode, huisnummer en pincode is onjuist."}})"});
    s.FillResident("1011AB", "12", "", "9999");
    ASSERT_TRUE(Platform::UI::TapText("Inloggen"));
    // Checked before any frame has run, so the tap itself has to lock the form. Locking it a frame
    // later would leave room for a second tap.
    EXPECT_FALSE(s.screen->canvasGroup->interactable) << "no second login while the first runs";
    s.Run(0.3);
    EXPECT_TRUE(s.screen->canvasGroup->interactable);
    ASSERT_EQ(s.MessageHeaders(), std::vector<std::string>{"Inloggen is niet gelukt"});
    EXPECT_EQ(s.messenger->messageBody->text, "De combinatie van postcode, huisnummer en pincode is onjuist.");
    // A failed login raises this event and no log-out, since no session had begun.
    EXPECT_EQ(s.raised, std::vector<std::string>{"failed"});
    // Searches all text on screen, the message included, for the PIN that was typed.
    for (const std::string& t : Platform::UI::VisibleTexts()) EXPECT_EQ(t.find("9999"), std::string::npos) << t;
}

TEST(LoginResult, PlannerLoginRaisesThePlannersEvent) {
    LoginScene s;
    s.answers->Answer(Method::Post, "/login", {200, LoginAnswer(true)});
    s.screen->TenantPlanerToggle();
    s.Type(s.screen->inputEmail, " Planner@Tralvo.nl");
    s.Type(s.screen->inputPass, "ge heim");
    ASSERT_TRUE(Platform::UI::TapText("Inloggen"));
    s.Run(0.3);
    EXPECT_EQ(s.raised, std::vector<std::string>{"planner"});
    const std::string body = s.Body("/login");
    EXPECT_NE(body.find("\"ge heim\""), std::string::npos) << "the password goes as typed";
    EXPECT_NE(body.find("planner@tralvo.nl"), std::string::npos) << body;
}

// What comes back is the cleaned form of what was typed: 1011 AB returns as 1011AB and the
// addition a as A. The PIN field of the new form is empty although the toggle is on.
TEST(LoginResult, RememberedFieldsComeBackAfterARestartButNeverThePin) {
    {
        LoginScene s;
        s.answers->Answer(Method::Post, "/loginResident", {200, LoginAnswer(true)});
        s.FillResident("1011 AB", "12", "a", "1234");
        // Set before the tap, since the login decides by this toggle whether the fields are
        // remembered.
        s.screen->tglRemember->SetIsOn(true);
        ASSERT_TRUE(Platform::UI::TapText("Inloggen"));
        s.Run(0.3);
        ASSERT_EQ(s.Count("tenant"), 1u);
        // A second form of the same process, as after a log-out.
        s.Open();
        EXPECT_EQ(s.screen->inputPostcode->GetText(), "1011AB");
        EXPECT_EQ(s.screen->inputStreet->GetText(), "12");
        EXPECT_EQ(s.screen->inputStreetNum->GetText(), "A");
        EXPECT_EQ(s.screen->inputPincode->GetText(), "");
        EXPECT_TRUE(s.screen->tglRemember->IsOn());
        // Reads the preferences file as plain text instead of asking for a key, so the PIN would
        // be found under whatever name it was stored. None of the other values typed here contains
        // 1234.
        const std::string prefs = Platform::Preferences::Instance().Path();
        std::ifstream in(prefs);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("1234"), std::string::npos) << "the PIN is never stored";
    }
}

// --- The privacy statement ---

TEST(PrivacyStatement, AcceptLogsInAndTellsTheBackendAFailedAcceptanceOnlyNotifies) {
    // With LoginAnswer(false) the login stops at the privacy statement, where LoginAnswer(true)
    // goes straight on to the tenant event. Accepting raises that event even though the backend
    // answers the acceptance with a 500: the failure may not keep the resident out.
    LoginScene s;
    s.answers->Answer(Method::Post, "/loginResident", {200, LoginAnswer(false)});
    s.answers->Answer(Method::Post, "/acceptTerms", {500, R"({"error":{"message":"kapot"}})"});
    s.FillResident("1011AB", "12", "", "1234");
    ASSERT_TRUE(Platform::UI::TapText("Inloggen"));
    s.Run(0.3);
    // Instance is non-null just while the statement is open; the last check of this test relies on
    // it being null again after the answer.
    ASSERT_NE(PrivacyStatementScreen::Instance(), nullptr);
    EXPECT_TRUE(Platform::UI::IsTextVisible("Akkoord"));
    EXPECT_TRUE(Platform::UI::IsTextVisible("Annuleren"));
    EXPECT_FALSE(Platform::UI::IsTextVisible("Sluiten"));
    EXPECT_EQ(s.Count("tenant"), 0u) << "not before the answer";
    ASSERT_TRUE(Platform::UI::TapText("Akkoord"));
    s.Run(0.3);
    EXPECT_EQ(s.raised, std::vector<std::string>{"tenant"});
    EXPECT_EQ(s.Sent("/acceptTerms"), 1u);
    // The message headers cover the messenger's messages; the notification is looked for
    // separately, as text on screen.
    EXPECT_TRUE(s.MessageHeaders().empty()) << "no error message, only the notification";
    EXPECT_TRUE(Platform::UI::IsTextVisible("Mocht geen aanpassing maken"));
    EXPECT_EQ(PrivacyStatementScreen::Instance(), nullptr);
}

// The backend has already accepted the login when the statement appears, so refusing has to end
// that session with a log-out. The form is then unlocked for another try, and no acceptance is
// sent.
TEST(PrivacyStatement, RefusingLogsOutAndGivesTheFormBack) {
    LoginScene s;
    s.answers->Answer(Method::Post, "/loginResident", {200, LoginAnswer(false)});
    s.FillResident("1011AB", "12", "", "1234");
    ASSERT_TRUE(Platform::UI::TapText("Inloggen"));
    s.Run(0.3);
    ASSERT_TRUE(Platform::UI::TapText("Annuleren"));
    s.Run(0.3);
    EXPECT_EQ(s.raised, std::vector<std::string>{"logout"});
    EXPECT_EQ(s.Sent("/acceptTerms"), 0u);
    EXPECT_TRUE(s.screen->canvasGroup->interactable);
    EXPECT_FALSE(Platform::UI::IsTextVisible("Akkoord"));
}

// Opened from the link there is no login waiting for an answer, so the statement offers Sluiten in
// place of Akkoord and Annuleren.
TEST(PrivacyStatement, TheLinkShowsItReadOnly) {
    LoginScene s;
    ASSERT_TRUE(Platform::UI::TapText("Privacyverklaring"));
    s.Frame();
    EXPECT_TRUE(Platform::UI::IsTextVisible("Sluiten"));
    EXPECT_FALSE(Platform::UI::IsTextVisible("Akkoord"));
    ASSERT_TRUE(Platform::UI::TapText("Sluiten"));
    s.Frame();
    EXPECT_EQ(PrivacyStatementScreen::Instance(), nullptr);
    EXPECT_FALSE(Platform::UI::IsTextVisible("Sluiten"));
}

// --- The environment question ---

TEST(EnvironmentCheck, AnotherEnvironmentThanLastTimeAsksAndAnnulerenContinuesAndAsksAgain) {
    // Annuleren lets the login go on but leaves Elders as the stored name, so the next login finds
    // the same difference and asks again. The second round proves this.
    LoginScene s;
    s.answers->Answer(Method::Post, "/loginResident", {200, LoginAnswer(true)});
    // Stored after the form was built, so the comparison has to read the preference at login and
    // not when the form opens.
    Platform::Preferences::Instance().SetString("enviromentName", "Elders");
    ASSERT_EQ(s.screen->enviromentName, "Lokaal") << "the settings' default environment";
    for (int round = 0; round < 2; ++round) {
        // Both rounds use the same form, and its fields are still filled in the second.
        if (round == 0) s.FillResident("1011AB", "12", "", "1234");
        s.screen->canvasGroup->interactable = true;  // the flow would have built a new form
        ASSERT_TRUE(Platform::UI::TapText("Inloggen")) << round;
        s.Run(0.3);
        ASSERT_TRUE(s.messenger->IsDialogShown()) << round;
        EXPECT_EQ(s.messenger->dialogHeader->text, "Andere enviroment");
        EXPECT_EQ(s.messenger->dialogBody->text,
                  "U heeft een andere enviroment geselecteerd (Lokaal) als afgelopen keer (Elders), de cache moet "
                  "geleegd word om ervoor te zorgen dat de juiste producten laden");
        // The question holds the login back: the count is 0 before and 1 after the answer in the
        // first round, then 1 and 2 in the second.
        EXPECT_EQ(s.Count("tenant"), static_cast<size_t>(round));
        ASSERT_TRUE(Platform::UI::TapText("Annuleren"));
        s.Run(0.5);
        EXPECT_EQ(s.Count("tenant"), static_cast<size_t>(round + 1));
        EXPECT_EQ(Platform::Preferences::Instance().GetString("enviromentName"), "Elders");
    }
}

// Clearing takes the whole data directory, loose files included, and the other preferences with
// it. The new environment name has to be written after that, or it would be wiped too and the next
// login would not know which environment the cache belongs to.
TEST(EnvironmentCheck, VerwijderCacheClearsTheCacheStoresTheNameAndContinues) {
    LoginScene s;
    s.answers->Answer(Method::Post, "/loginResident", {200, LoginAnswer(true)});
    Platform::Preferences::Instance().SetString("enviromentName", "Elders");
    Platform::Preferences::Instance().SetString("somethingElse", "x");
    // The directory has to be there first, because an ofstream does not create one. The streams
    // below are temporaries that close at the end of their statement, so both files are on disk
    // before the login.
    std::filesystem::create_directories(s.dataDir + "/Cached");
    { std::ofstream(s.dataDir + "/Cached/a.Velto") << "cached"; }
    { std::ofstream(s.dataDir + "/loose.txt") << "loose"; }
    s.FillResident("1011AB", "12", "", "1234");
    ASSERT_TRUE(Platform::UI::TapText("Inloggen"));
    s.Run(0.3);
    ASSERT_TRUE(Platform::UI::TapText("Verwijder cache"));
    s.Run(0.5);
    EXPECT_EQ(s.Count("tenant"), 1u);
    EXPECT_FALSE(std::filesystem::exists(s.dataDir + "/Cached"));
    EXPECT_FALSE(std::filesystem::exists(s.dataDir + "/loose.txt"));
    EXPECT_FALSE(Platform::Preferences::Instance().HasKey("somethingElse"));
    EXPECT_EQ(Platform::Preferences::Instance().GetString("enviromentName"), "Lokaal");
    EXPECT_EQ(s.MessageHeaders(), std::vector<std::string>{"Cache legen"});
    ASSERT_TRUE(Platform::UI::TapText("OK"));
    // The login has already gone through by now; it is the OK on the message that asks the engine
    // to quit.
    EXPECT_TRUE(s.engine->QuitRequested());
}

// Nothing is stored under enviromentName here, and a missing name counts as a first login, not as
// a different environment. It is stored at once, so that a later login has something to compare
// with.
TEST(EnvironmentCheck, FirstLoginStoresTheNameWithoutAsking) {
    LoginScene s;
    s.answers->Answer(Method::Post, "/loginResident", {200, LoginAnswer(true)});
    s.FillResident("1011AB", "12", "", "1234");
    ASSERT_TRUE(Platform::UI::TapText("Inloggen"));
    s.Run(0.3);
    EXPECT_FALSE(s.messenger->IsDialogShown());
    EXPECT_EQ(Platform::Preferences::Instance().GetString("enviromentName"), "Lokaal");
    EXPECT_EQ(s.Count("tenant"), 1u);
}

// --- Outside input in the fields ---

TEST(LoginFields, OutsideInputIsCleanedAndBounded) {
    // Cleaning works on characters, not on whole escape sequences: of ESC[31m only the ESC goes
    // and [31m stays. C2 85 is one control character in two bytes, and both go. C3 opens a
    // two-byte character that never ends, so it is dropped. The strings are split before a digit
    // because a hex escape would otherwise take that digit in.
    struct Case {
        const char* what;
        std::string typed;
        std::string kept;
    } cases[] = {
        {"control characters", std::string("12\x01\x1b[31m\x7f") + "3", "12[31m3"},
        {"line breaks and tabs", "10\n11\tAB\r", "1011AB"},
        {"emoji stay as they are", "12 \xF0\x9F\x8F\xA0", "12 \xF0\x9F\x8F\xA0"},
        {"broken UTF-8 is dropped", "12\xC3", "12"},
        {"C1 controls", "1\xC2\x85" "2", "12"},
    };
    for (const Case& c : cases) {
        LoginScene s;
        s.Type(s.screen->inputStreet, c.typed);
        EXPECT_EQ(s.screen->inputStreet->GetText(), c.kept) << c.what;
    }
    LoginScene s;
    // A nine is one byte, so the size in bytes equals the number of characters and can be compared
    // with the limit directly.
    s.Type(s.screen->inputPostcode, std::string(100000, '9'));
    EXPECT_EQ(s.screen->inputPostcode->GetText().size(), static_cast<size_t>(LoginScreen::kFieldLimit));
}

TEST(LoginFields, ThePinIsMaskedOnScreen) {
    LoginScene s;
    s.Type(s.screen->inputPincode, "4711");
    // Gives the field a frame to update its shown text after the typing; the check reads what is
    // on screen and not the field's own value.
    s.Frame();
    for (const std::string& t : Platform::UI::VisibleTexts()) EXPECT_EQ(t.find("4711"), std::string::npos) << t;
}
