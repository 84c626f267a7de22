#pragma once
// Which choices a resident may make: every variation group of the room with more than one
// choice, each expandable to its choices. A choice is switched on for residents with its toggle
// (the planner gives its price in the "Prijs" dialog; cancelling leaves it off), its price can
// be changed in its field, and "Kies" makes it the room's current choice.
//
// Typed prices are outside input (planner/PlannerInput.h): a refused price changes nothing.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "core/SceneSingleton.h"
#include "data/Variation.h"
#include "platform/Component.h"
#include "platform/Signal.h"

namespace Platform::UI {
class Button;
class Image;
class InputField;
class RectTransform;
class Text;
class Toggle;
class VerticalLayoutGroup;
}  // namespace Platform::UI

namespace Velto::UI {

using VariationPtr = std::shared_ptr<Data::VariationData>;
using VariationGroupPtr = std::shared_ptr<Data::VariationGroup>;

class UI_VariationItem : public Platform::Component {
public:
    VariationPtr Variation;
    Platform::UI::Text* txtName = nullptr;
    Platform::UI::Image* icon = nullptr;
    Platform::UI::InputField* priceField = nullptr;
    Platform::UI::Toggle* tglEnabled = nullptr;
    Platform::UI::Image* highlight = nullptr;
    Platform::UI::Button* btnSelect = nullptr;
    Platform::Signal<UI_VariationItem*> OnSelected;

    static constexpr float kHeight = 80;
    static UI_VariationItem& Build(Platform::SceneObject& parent, float width);
    void Init(VariationPtr variation, bool isSelected);
    void Select();
    void Deselect();
    void OnToggleChanged(bool on);
    void OnPriceEdited(const std::string& text);
    bool IsSelected() const { return selected_; }
    void OnDestroy() override;

private:
    void ShowPrice();
    bool selected_ = false;
    std::vector<Platform::Connection> connections_;
};

class UI_VariationGroupItem : public Platform::Component {
public:
    VariationGroupPtr VariationGroup;
    Platform::UI::Text* txtName = nullptr;
    Platform::UI::Button* btnSelect = nullptr;
    float initHeight = 120;
    float heightPerItem = 80;
    float spacing = 8;
    Platform::UI::Image* highlight = nullptr;
    Platform::UI::RectTransform* rootItems = nullptr;
    std::vector<UI_VariationItem*> items;
    UI_VariationItem* selected = nullptr;
    bool isSelected = false;
    Platform::Signal<UI_VariationGroupItem*, bool> OnSelected;

    static UI_VariationGroupItem& Build(Platform::SceneObject& parent, float width);
    void Init(VariationGroupPtr group);
    void ToggleExpanded();
    void SetExpanded(bool expanded);
    void OnItemSelected(UI_VariationItem* item);
    float Height() const;
    void OnDestroy() override;

private:
    float width_ = 600;
    std::vector<Platform::Connection> connections_;
};

class PlannerVariationSelection : public ArvoTools::Util::SceneSingleton<PlannerVariationSelection> {
public:
    Platform::SceneObject* panel = nullptr;
    Platform::UI::RectTransform* rootItems = nullptr;
    std::vector<UI_VariationGroupItem*> items;
    UI_VariationGroupItem* selected = nullptr;

    void Start() override;
    void OnDestroy() override;
    void Show();
    void Hide();
    bool IsShown() const { return shown_; }
    void OnGroupSelected(UI_VariationGroupItem* item, bool expanded);

    static PlannerVariationSelection& Build(Platform::SceneObject& layer);

private:
    float width_ = 800;
    bool shown_ = false;
    std::vector<Platform::Connection> connections_;
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
};

// The picture of a choice: its own, else that of its sub-product in the catalogue (a miss gives
// the "Foutmelding " message and no picture).
std::shared_ptr<Platform::Texture> VariationPicture(Data::VariationData& variation);
// The configuration follows the room (the room object's write-back) and the change is counted.
void RoomChanged(const void* what);

}  // namespace Velto::UI
