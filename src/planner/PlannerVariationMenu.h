#pragma once
// The close-up of one placed product (opened by EnterVariationMenuEvent, from the product
// menu's "Instellen"): the product floats in front of the camera and turns with a swipe; beside
// it a card with its variation groups (the current choice of each, disabled choices in red and
// not choosable), the size panel for a scalable product (only the axes it can scale) and the
// replacement rows: every catalogue product of about the same size, then "Geen" (an empty
// place), each switched on with its extra price or off. Switching a row off takes the option
// from the residents again. "Sluiten" puts the product back.
//
// Typed prices and sizes are outside input (planner/PlannerInput.h): a refused entry changes
// nothing and says why. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "core/SceneSingleton.h"
#include "data/Configuration.h"
#include "data/Product.h"
#include "data/Variation.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform {
class Transform;
}
namespace Platform::UI {
class Button;
class Image;
class InputField;
class RectTransform;
class Text;
class Toggle;
}  // namespace Platform::UI

namespace Velto {
class ObjectSwipeRotator;
class Product;
}  // namespace Velto

namespace Velto::UI {

using VariationPtr = std::shared_ptr<Data::VariationData>;
using VariationGroupPtr = std::shared_ptr<Data::VariationGroup>;

class UI_VariationSelectionItem : public Platform::Component {
public:
    VariationPtr Variation;
    int Index = 0;
    bool IsSelected = false;
    Platform::UI::Text* txtName = nullptr;
    Platform::UI::Image* icon = nullptr;
    Platform::UI::Button* btnSelect = nullptr;
    Platform::UI::Image* highlight = nullptr;
    Platform::Signal<UI_VariationSelectionItem*> OnSelected;

    static UI_VariationSelectionItem& Build(Platform::SceneObject& parent);
    void Init(VariationPtr variation, int index);
    void Select();
    void Deselect();
    void OnDestroy() override;

private:
    Platform::Connection click_;
};

class UI_VariationGroupSelectionItem : public Platform::Component {
public:
    VariationGroupPtr VariationGroup;
    int Index = 0;
    Platform::UI::Text* txtName = nullptr;
    Platform::UI::Button* btnSelect = nullptr;
    Platform::UI::RectTransform* rootItems = nullptr;
    std::vector<UI_VariationSelectionItem*> items;
    UI_VariationSelectionItem* selected = nullptr;
    bool isSelected = false;
    // (row, item index) when the planner chooses another variation.
    Platform::Signal<UI_VariationGroupSelectionItem*, int> OnSelected;

    static UI_VariationGroupSelectionItem& Build(Platform::SceneObject& parent, float width);
    void Init(VariationGroupPtr group, int index);
    void SetExpanded(bool expanded);
    void OnItemSelected(UI_VariationSelectionItem* item);
    void OnDestroy() override;

private:
    float width_ = 600;
    std::vector<Platform::Connection> connections_;
};

class ReplacementListItem : public Platform::Component {
public:
    Platform::UI::Image* icon = nullptr;
    Platform::UI::Text* txtName = nullptr;
    Platform::UI::Text* txtPrice = nullptr;
    Platform::UI::Toggle* tglActive = nullptr;
    Platform::UI::Button* btnActivate = nullptr;
    float ExtraPrice = 0.0f;
    std::shared_ptr<Data::ProductData> replacementData;  // none: the "Geen" row
    Platform::Ref<Velto::Product> product;
    Platform::Vector3 position{0.0f};

    static ReplacementListItem& Build(Platform::SceneObject& parent, float width);
    void Init(Velto::Product& p_product, const Platform::Vector3& p_position,
              std::shared_ptr<Data::ProductData> record, bool isActive, float extraPrice);
    bool IsActive() const { return isActive_; }
    void SetIsActive(bool active);
    // The activate button: asks for the price (and sizes) on an inactive row, switches an
    // active one off.
    void Activate();
    std::string OptionID() const { return replacementData ? replacementData->ID : std::string("null"); }
    void OnDestroy() override;

private:
    void AskSizes(Data::ProductOptionsData::ProductOption option);
    void Register(const Data::ProductOptionsData::ProductOption& option);
    void ShowPrice();
    bool isActive_ = false;
    std::vector<Platform::Connection> connections_;
};

class PlannerVariationMenu : public ArvoTools::Util::SceneSingleton<PlannerVariationMenu> {
public:
    Platform::SceneObject* uiCanvas = nullptr;  // the card
    Platform::UI::Image* blur = nullptr;        // the veil over the room
    Platform::UI::RectTransform* rootItems = nullptr;
    Platform::UI::Button* btnExit = nullptr;
    Platform::SceneObject* editProperties = nullptr;
    Platform::UI::InputField* ifWidth = nullptr;
    Platform::UI::InputField* ifHeight = nullptr;
    Platform::SceneObject* heightBox = nullptr;
    Platform::UI::Button* btnEditOK = nullptr;
    Platform::UI::Button* btnEditCancel = nullptr;
    Platform::UI::RectTransform* replacementRoot = nullptr;
    Platform::UI::RectTransform* viewport = nullptr;  // the list; it moves up when the size panel is hidden
    std::vector<ReplacementListItem*> replacementItems;
    std::vector<UI_VariationGroupSelectionItem*> items;
    ObjectSwipeRotator* rotator = nullptr;

    void Start() override;
    void OnDestroy() override;

    void Show(EnterVariationMenuEvent& e);
    void Hide();
    bool IsShowing() const { return showing_; }
    void ShowEditProperties(float widthMm, float heightMm);
    void HideEditProperties();
    // The size panel's OK: false (menu left open, product unscaled) when a field is refused.
    bool EditOK();
    Velto::Product* FocusedProduct() const { return product.Get(); }

    static PlannerVariationMenu& Build(Platform::SceneObject& layer);

private:
    void OnGroupRowSelected(UI_VariationGroupSelectionItem* row, int index);
    void OnSubAreaBuild(SubAreaBuildEvent& e);
    void Layout();
    void PlaceList(bool belowSizePanel);

    Platform::Ref<Velto::Product> product;
    Platform::Ref<Platform::SceneObject> parentObject_;
    Platform::Vector3 localPosition_{0.0f};
    Platform::Vector3 worldPosition_{0.0f};
    Platform::Quaternion localRotation_{1, 0, 0, 0};
    // The layers of the product's objects before the close-up (a product others stand on is on
    // the surface layer, and stays there when it goes back).
    std::vector<std::pair<Platform::Ref<Platform::SceneObject>, int>> savedLayers_;
    bool showing_ = false;
    bool editable_ = true;
    float width_ = 800;
    std::vector<Platform::Connection> connections_;
    std::vector<Platform::Connection> rowConnections_;
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
};

// The whole number of millimetres with Dutch digit grouping ("1.200").
std::string GroupedMillimetres(float mm);

}  // namespace Velto::UI
