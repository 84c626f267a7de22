#pragma once
// The hidden environment selector of the login state: four presses on an unobtrusive button
// within one two-second window reveal a panel with the backend environments (a drop-down
// whose option texts are the environment names), a button that clears the local cache and
// two developer scenes. The tap count restarts every two seconds whatever happened.
//
// Choosing an entry selects that environment in the web requester, shows
// "Omgeving veranderd naar: NAME" and raises EnviromentChangedEvent. Main thread only.
#include <string>
#include <vector>

#include "platform/Signal.h"
#include <vector>

#include "platform/Component.h"

namespace Platform {
class SceneObject;
namespace UI {
class Button;
class Dropdown;
}  // namespace UI
}  // namespace Platform

class UI_EnvironmentSelector : public Platform::Component {
public:
    Platform::SceneObject* window = nullptr;
    Platform::UI::Dropdown* drpEnvironment = nullptr;
    Platform::UI::Button* btnShow = nullptr;
    Platform::UI::Button* clearCacheBtn = nullptr;
    Platform::UI::Button* btnClose = nullptr;
    Platform::UI::Button* btnVresTest = nullptr;
    Platform::UI::Button* btnProductEditor = nullptr;
    bool defaultHidden = true;
    int numberOfTapsRequired = 4;
    int taps = 0;
    float timer = 2;

    void Start() override;
    void Update() override;

    void Show();
    void Hide();
    bool IsShown() const;
    // Selects the entry at index when it is one of the options; else nothing.
    void SetSelected(int index);
    void ClearCache();
    void LoadVresTest();
    void LoadProductEditor();
    // One press of the hidden button.
    void RegisterTap();

private:
    std::vector<Platform::Connection> connections_;
    void OnEnvironmentChosen(int index);
    void LoadScene(const std::string& name);
};

namespace Velto::UI {
// Builds the selector on `root` (template "EnvironmentSelector").
void BuildEnvironmentSelector(Platform::SceneObject& root);
}  // namespace Velto::UI

namespace Velto::Shell {
// Selects the web requester's environment with that exact name; false (nothing changed) when
// the settings have none.
bool SelectEnvironmentByName(const std::string& name);
// The names of the environments, in settings order, and the default one's index (-1: none).
std::vector<std::string> EnvironmentNames();
int DefaultEnvironmentIndex();
}  // namespace Velto::Shell
