#include "shell/ShellTemplates.h"

#include "core/Flow.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "shell/Backdrop.h"
#include "shell/StartScreen.h"

namespace Velto {

void RegisterShellTemplates() {
    Platform::Templates::Instance().Register("StartScreen", [](Platform::SceneObject& o) {
        o.AddComponent<ArvoTools::Flow::FlowStateComponent>();
        o.AddComponent<StartScreen>();
    });
    RegisterBackdropTemplate();
}

}  // namespace Velto
