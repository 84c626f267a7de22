/*
 * Raises the configured event each time the object's flow state is activated; without a
 * FlowStateComponent it does nothing.
 */
#include "shell/StartScreen.h"

#include "platform/Log.h"
#include "platform/SceneObject.h"

namespace Velto {

void StartScreen::Start() {
    if (auto* fsc = Object().GetComponent<ArvoTools::Flow::FlowStateComponent>()) {
        activated_ = fsc->OnActivation.Add([this](const std::string&) {
            // A standard exception from raising the event is logged here and doesn't reach the
            // flow's signal.
            try {
                ArvoTools::GlobalEvents::GlobalEventsManager::Raise(nextEvent.FullName());
            } catch (const std::exception& e) {
                Platform::Log::Error(std::string("[StartScreen] ") + e.what());
            }
        });
    }
}

}  // namespace Velto
