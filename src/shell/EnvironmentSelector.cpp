/*
 * Lets a tester switch the backend environment from a window that opens after repeated presses on
 * the version mark. BuildEnvironmentSelector creates the controls and stores their pointers in the
 * component; Start then fills the drop-down, applies the default environment and connects the
 * buttons. A later choice runs through OnEnvironmentChosen, which looks the name up in the shared
 * settings, hands the result to WebRequester and then announces the change. The drop-down's option
 * texts double as lookup keys, so they must stay equal to the setting names.
 */
#include "shell/EnvironmentSelector.h"

#include "core/Events.h"
#include "core/Flow.h"
#include "core/GlobalEventsManager.h"
#include "core/SettingsFile.h"
#include "net/WebRequester.h"
#include "net/WebRequesterSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/UIBuild.h"
#include "shell/LoginScreen.h"
#include "shell/ShellLook.h"
#include "ui/Messenger.h"

namespace Velto::Shell {

namespace {
WebRequesterSettings* Settings() {
    // The loaded settings, with the command line's changes; never loaded again here.
    return &ArvoTools::Util::SettingsFile<WebRequesterSettings>::Instance();
}
}  // namespace

bool SelectEnvironmentByName(const std::string& name) {
    WebRequesterSettings* settings = Settings();
    const WebRequesterSetting* s = settings ? settings->GetSettings(name) : nullptr;
    if (!s) return false;
    WebRequester::SetSettings(*s);
    return true;
}

// Start indexes this list with DefaultEnvironmentIndex, so it has to keep every entry in settings
// order; filtering or sorting here would make the default point at another environment.
std::vector<std::string> EnvironmentNames() {
    std::vector<std::string> names;
    if (WebRequesterSettings* settings = Settings())
        for (const auto& s : settings->Settings()) names.push_back(s.Name());
    return names;
}

int DefaultEnvironmentIndex() {
    WebRequesterSettings* settings = Settings();
    // The index is asked for only once a default is known to exist; callers must test for -1
    // before using the result on a list.
    if (!settings || !settings->Default()) return -1;
    return settings->DefaultSettingIndex();
}

}  // namespace Velto::Shell

void UI_EnvironmentSelector::Start() {
    if (drpEnvironment) {
        drpEnvironment->options = Velto::Shell::EnvironmentNames();
        const int index = Velto::Shell::DefaultEnvironmentIndex();
        if (index >= 0) {
            const std::string& name = drpEnvironment->options[static_cast<size_t>(index)];
            // The default is applied directly and shown without notifying, before the listener is
            // connected, so start-up gives neither the "Omgeving veranderd" notice nor an
            // EnviromentChangedEvent.
            Velto::Shell::SelectEnvironmentByName(name);
            drpEnvironment->SetValueWithoutNotify(index);
        }
        // Also needed without a default, since the options were just replaced and the caption was
        // built empty.
        drpEnvironment->RefreshShownValue();
        connections_.push_back(drpEnvironment->onValueChanged.Add([this](int i) { OnEnvironmentChosen(i); }));
    }
    if (clearCacheBtn) connections_.push_back(clearCacheBtn->onClick.Add([this] { ClearCache(); }));
    if (btnShow) connections_.push_back(btnShow->onClick.Add([this] { RegisterTap(); }));
    if (btnClose) connections_.push_back(btnClose->onClick.Add([this] { Hide(); }));
    if (btnVresTest) connections_.push_back(btnVresTest->onClick.Add([this] { LoadVresTest(); }));
    if (btnProductEditor) connections_.push_back(btnProductEditor->onClick.Add([this] { LoadProductEditor(); }));
    if (defaultHidden) Hide();
}

void UI_EnvironmentSelector::RegisterTap() {
    ++taps;
    // The window opens on the press that reaches the count, without waiting for the timer.
    // Resetting the count makes the next opening need the full number of presses again.
    if (taps >= numberOfTapsRequired) {
        Show();
        taps = 0;
    }
}

// The two-second windows follow one another regardless of presses; a press does not start one.
// With four required, two presses just before the timer runs out and two just after leave the
// count at 2, and nothing opens.
void UI_EnvironmentSelector::Update() {
    timer -= static_cast<float>(Object().GetEngine().DeltaTime());
    if (timer > 0) return;
    // RegisterTap has normally reset a full count already, so this matters when the public fields
    // are changed from outside. With numberOfTapsRequired at 0 the window would reopen at each
    // expiry.
    if (taps >= numberOfTapsRequired) Show();
    taps = 0;
    timer = 2;
}

void UI_EnvironmentSelector::Show() {
    if (window) window->SetActive(true);
}

void UI_EnvironmentSelector::Hide() {
    if (window) window->SetActive(false);
}

bool UI_EnvironmentSelector::IsShown() const { return window && window->ActiveSelf(); }

// Uses SetValue, not SetValueWithoutNotify, so that a choice made from code takes the same route
// as one made by the user.
void UI_EnvironmentSelector::SetSelected(int index) {
    if (!drpEnvironment || index < 0 || static_cast<size_t>(index) >= drpEnvironment->options.size()) return;
    drpEnvironment->SetValue(index);
}

void UI_EnvironmentSelector::OnEnvironmentChosen(int index) {
    if (!drpEnvironment || index < 0 || static_cast<size_t>(index) >= drpEnvironment->options.size()) return;
    // A copy, so the name stays valid for the notice and the event even if a handler changes the
    // options.
    const std::string name = drpEnvironment->options[static_cast<size_t>(index)];
    if (!Velto::Shell::SelectEnvironmentByName(name)) {
        Platform::Log::Warning("[UI_EnvironmentSelector] no environment named " + name);
        return;
    }
    if (Messenger* m = Messenger::Instance()) m->AddNotification("Omgeving veranderd naar: " + name);
    // Raised last, after WebRequester has the new settings, so a handler that sends a request
    // reaches the chosen environment. An unknown name returns earlier and raises nothing.
    EnviromentChangedEvent e;
    e.enviromentName = name;
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(e);
}

void UI_EnvironmentSelector::ClearCache() { Velto::UI::ClearLocalCache(); }

void UI_EnvironmentSelector::LoadVresTest() { LoadScene("VresTest"); }
void UI_EnvironmentSelector::LoadProductEditor() { LoadScene("ProductEditor"); }

void UI_EnvironmentSelector::LoadScene(const std::string& name) {
    // A scene may be absent from the build; the user then gets a message and stays on the current
    // screen.
    if (!Object().GetEngine().LoadScene(name)) {
        Platform::Log::Warning("[UI_EnvironmentSelector] this build has no scene " + name);
        if (Messenger* m = Messenger::Instance())
            m->AddMessage("Foutmelding", "Dit onderdeel is in deze versie van de app niet beschikbaar.", {}, "OK");
    }
}

namespace Velto::UI {

using namespace Platform::UI;

void BuildEnvironmentSelector(Platform::SceneObject& root) {
    Shell::MakeCanvas(root, 40);
    root.AddComponent<ArvoTools::Flow::FlowStateComponent>();
    // The unobtrusive button: the small version mark in the bottom-right corner.
    Image& mark = Build::Panel(root, "BtnEnvironment", {1, 0}, {-24, 20}, {220, 64}, {1, 1, 1, 0}, 16);
    // The pivot is moved to the anchored corner, so the offset counts from the mark's own corner:
    // its right edge is 24 units in and its bottom edge 20 up.
    mark.Rect()->pivot = {1, 0};
    Button& show = mark.Object().AddComponent<Button>();
    show.targetGraphic = &mark;
    // Fully transparent until pressed, so the version text is all that shows, while the whole 220
    // by 64 panel takes the press.
    show.normalColor = {1, 1, 1, 0};
    show.pressedColor = {1, 1, 1, 0.3f};
    Text& v = Build::Label(mark.Object(), "VersionMark", "Tralvo 1.0", 26, TextAnchor::MiddleRight,
                           {0.38f, 0.42f, 0.48f, 0.7f});
    v.Rect()->Stretch(8, 0, 8, 0);

    Image& dim = Build::Panel(root, "EnvironmentWindow", {0.5f, 0.5f}, {0, 0}, {0, 0}, Style::Backdrop, 0);
    dim.Rect()->Stretch();
    Image& card = Build::Panel(dim.Object(), "EnvironmentCard", {0.5f, 0.5f}, {0, 0}, {860, 900}, Style::Surface, 44);
    Text& title = Build::Label(card.Object(), "EnvironmentTitle", "Omgeving", 52, TextAnchor::UpperLeft);
    // In the 900-high card the vertical insets leave the title 900 - 770 - 52 = 78 units and the
    // caption below it 900 - 680 - 170 = 50.
    title.Rect()->Stretch(60, 770, 60, 52);
    Text& caption = Build::Label(card.Object(), "EnvironmentCaption", "Backend", 32, TextAnchor::UpperLeft,
                                 Style::MutedInk);
    caption.Rect()->Stretch(60, 680, 60, 170);

    Image& drop = Build::Panel(card.Object(), "DrpEnvironment", {0.5f, 1}, {0, -230}, {740, 110}, Style::FieldBack, 24);
    // With the pivot on the top edge, offsets measure downward from the card's top: this field
    // covers 230 to 340 and the cache button 380 to 490, a gap of 40.
    drop.Rect()->pivot = {0.5f, 1};
    Dropdown& d = drop.Object().AddComponent<Dropdown>();
    d.targetGraphic = &drop;
    d.normalColor = Style::FieldBack;
    Text& dt = Build::Label(drop.Object(), "Caption", "", 40, TextAnchor::MiddleLeft, Style::Ink);
    dt.Rect()->Stretch(32, 0, 32, 0);
    d.captionText = &dt;

    Button& clear = Build::MakeButton(card.Object(), "BtnClearCache", "Cache legen", {0.5f, 1}, {0, -380}, {740, 110},
                                      Shell::Look::Danger);
    clear.targetGraphic->Rect()->pivot = {0.5f, 1};
    // This button and the next share the 740 units between the side margins: 355 + 355 leaves 30
    // between them.
    Button& vres = Build::MakeButton(card.Object(), "BtnVresTest", "VresTest", {0, 1}, {60, -520}, {355, 110},
                                     Style::Secondary, Style::Ink);
    vres.targetGraphic->Rect()->pivot = {0, 1};
    Button& editor = Build::MakeButton(card.Object(), "BtnProductEditor", "Producteditor", {1, 1}, {-60, -520},
                                       {355, 110}, Style::Secondary, Style::Ink);
    editor.targetGraphic->Rect()->pivot = {1, 1};
    Button& close = Build::MakeButton(card.Object(), "BtnEnvironmentClose", "Sluiten", {0.5f, 0}, {0, 56}, {740, 112});
    close.targetGraphic->Rect()->pivot = {0.5f, 0};

    // The component sits on the root, not on the window, so hiding the window leaves the tap
    // counter and its timer running.
    auto& s = root.AddComponent<UI_EnvironmentSelector>();
    // Start skips null pointers, so a control left out here would show but not respond.
    s.window = &dim.Object();
    s.drpEnvironment = &d;
    s.btnShow = &show;
    s.clearCacheBtn = &clear;
    s.btnClose = &close;
    s.btnVresTest = &vres;
    s.btnProductEditor = &editor;
}

}  // namespace Velto::UI
