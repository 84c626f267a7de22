#pragma once
// The floor-finish picker of the resident's room: a round button that fades a small card of
// finishes in and out (half a second), one item per floor texture set of the room builder. A
// choice is stored as the configuration's selectedFloorTexture, shown on the built room's floor
// at once and counted as an unsaved change. A newly built room closes an open picker; a room
// the resident can no longer change offers no choice.
//
// One per scene (template "FloorSelection"). Main thread only.
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "core/SceneSingleton.h"
#include "platform/Object.h"
#include "platform/Signal.h"
#include "room/SubAreaBuilder.h"

namespace Platform::UI {
class Button;
class CanvasGroup;
}  // namespace Platform::UI

namespace Velto::UI {

void BuildFloorSelection(Platform::SceneObject& root);

class UI_FloorItem {
public:
    TextureSet textureset;
    std::string name;     // as saved in the configuration
    std::string caption;  // what the resident reads
    Platform::UI::Button* button = nullptr;
};

class UI_FloorSelection : public ArvoTools::Util::SceneSingleton<UI_FloorSelection> {
public:
    static constexpr float kFadeSeconds = 0.5f;

    UI_FloorItem kitchenItem{{}, "wood", "Hout", nullptr};
    UI_FloorItem bathroomItem{{}, "gray-medium", "Grijze tegel", nullptr};
    Platform::UI::Button* OpenTextureSelectionBtn = nullptr;
    Platform::UI::CanvasGroup* canvas = nullptr;  // the card's group
    bool showing = false;

    // The builder's sets (what the builder hands over).
    void SetTextureSets(const TextureSet& bathroomAndToilet, const TextureSet& kitchen);
    void Toggle();
    void Close();
    // Stores, shows and registers the choice; false when the room cannot be changed.
    bool Choose(const UI_FloorItem& item);
    // The card's opacity now (0 closed, 1 open), fading between.
    float Opacity() const;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    friend void BuildFloorSelection(Platform::SceneObject& root);
    void OnSubAreaBuild(SubAreaBuildEvent& e);
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
    std::vector<Platform::Connection> clicks_;
};

// Builds the picker on `root` (template "FloorSelection").
void BuildFloorSelection(Platform::SceneObject& root);

}  // namespace Velto::UI
