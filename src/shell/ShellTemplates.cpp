/*
 * Ties template names to the functions that fill a new object, and creates the shell's long-lived
 * service objects. Registering only stores the builders; a screen's components come into being
 * when its template is used. The link receiver is installed along with the templates, while the
 * DeepLinkManager object itself is made by the separate services call.
 */
#include "shell/ShellTemplates.h"

#include "core/Flow.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/render/LinkEvents.h"
#include "shell/Backdrop.h"
#include "shell/DeepLinkManager.h"
#include "shell/EnvironmentSelector.h"
#include "shell/LoginHouseIconScreen.h"
#include "shell/LoginScreen.h"
#include "shell/MainMenu.h"
#include "shell/PrivacyStatementScreen.h"
#include "shell/RoomSaver.h"
#include "shell/ScreenshotManager.h"
#include "shell/StartScreen.h"

namespace Velto {

void RegisterShellTemplates() {
    Platform::Templates& t = Platform::Templates::Instance();
    t.Register("StartScreen", [](Platform::SceneObject& o) {
        // StartScreen::Start looks for this component on its own object, and without it the screen
        // would never raise its event.
        o.AddComponent<ArvoTools::Flow::FlowStateComponent>();
        o.AddComponent<StartScreen>();
    });
    RegisterBackdropTemplate();
    t.Register("LoginScreen", [](Platform::SceneObject& o) { UI::BuildLoginScreen(o); });
    t.Register("LoginHouseIcon", [](Platform::SceneObject& o) { UI::BuildLoginHouseIconScreen(o); });
    t.Register("EnvironmentSelector", [](Platform::SceneObject& o) { UI::BuildEnvironmentSelector(o); });
    t.Register("MainMenu", [](Platform::SceneObject& o) { UI::BuildMainMenu(o); });
    t.Register("PrivacyStatementScreen", [](Platform::SceneObject& o) { UI::BuildPrivacyStatementScreen(o); });
    // Links the system hands to the running app (dropped on or opened in the window) log in
    // as the command line's --deep-link does.
    Platform::LinkEvents::SetReceiver(&DeepLinkManager::Deliver);
}

// Each service gets an object of its own. Every call creates a new set, with no check for existing
// ones, so one call per engine is enough.
void BuildShellServices(Platform::Engine& engine) {
    engine.CreateObject("DeepLinkManager").AddComponent<DeepLinkManager>();
    engine.CreateObject("ScreenshotManager").AddComponent<ScreenshotManager>();
    engine.CreateObject("RoomSaver").AddComponent<RoomSaver>();
}

}  // namespace Velto
