#pragma once
// The planner's room screen around the 3D view:
// - UI_PlannerProductPlacement builds the selected sub-area when its flow state starts and
//   tells the product filter which category the planning step allows: structural elements in
//   the room-layout step ("VRES INDELING", no toolbar), everything else in the design step.
// - PlannerToolbar switches between placing products (the product filter) and deciding the
//   residents' variations (PlannerVariationSelection).
// - ProductMenu keeps the one small menu that follows a tapped product: move, delete,
//   configure (the close-up of PlannerVariationMenu).
// All three live under the planner's canvas for the planner's room states. Main thread only.
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "core/SceneSingleton.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform::UI {
class Button;
class Image;
class Text;
}  // namespace Platform::UI

namespace Velto {
class Product;
}

namespace Velto::UI {

class PlannerVariationSelection;

enum class PlannerToolbarMode { Products = 1, Variations = 3 };

class UI_PlannerProductPlacementButton : public Platform::Component {
public:
    Platform::UI::Button* btnSelect = nullptr;
    Platform::UI::Image* highLight = nullptr;
    std::string titleString;
    Platform::Color selectionColour{0.16f, 0.42f, 0.82f, 1.0f};
    bool IsSelected = false;
    Platform::Signal<UI_PlannerProductPlacementButton*, Platform::Color> OnSelected;

    void Init();
    void Select();
    void Deselect();
    void OnDestroy() override;

private:
    Platform::Connection click_;
};

class PlannerToolbar : public ArvoTools::Util::SceneSingleton<PlannerToolbar> {
public:
    Platform::SceneObject* bar = nullptr;  // what shows and hides
    Platform::UI::Text* txtSubTitle = nullptr;
    PlannerVariationSelection* variationSelection = nullptr;
    UI_PlannerProductPlacementButton* btnProducts = nullptr;
    UI_PlannerProductPlacementButton* btnVariations = nullptr;
    static inline PlannerToolbarMode Mode = PlannerToolbarMode::Products;

    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

    void OnProductsButton();
    void OnVariationsButton();
    void ShowPlannerVariation();
    void HidePlannerVariation();
    void Show();
    void Hide();
    bool IsShown() const;

private:
    void OnSubAreaBuild(SubAreaBuildEvent& e);
    bool editable_ = true;
    bool tempHidden_ = false;
    bool hidden_ = false;
    std::vector<Platform::Connection> connections_;
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
};

class UI_PlannerProductPlacement : public ArvoTools::Util::SceneSingleton<UI_PlannerProductPlacement> {
public:
    std::string plannerVresEdit = "PlannerVresEdit";
    std::string plannerDesignEdit = "PlannerDesign";
    PlannerToolbar* plannerToolbar = nullptr;
    Platform::UI::Text* txtSubTitle = nullptr;
    Platform::Ref<Velto::Product> FocusedProduct;
    // Build the room when the screen starts (off in logic tests that build their own).
    bool buildOnStart = true;

    void Start() override;
    void OnDestroy() override;
    // What the planning step allows, from the current flow state and sub-area.
    void Apply(const std::string& state);

private:
    void BuildSubArea();
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
};

class UI_ProductMenu : public Platform::Component {
public:
    Platform::UI::Button* btnMove = nullptr;
    Platform::UI::Button* btnDelete = nullptr;
    Platform::UI::Button* btnConfig = nullptr;
    Platform::Ref<Velto::Product> Product;

    static UI_ProductMenu& Build(Platform::SceneObject& parent, Velto::Product& product);
    void Move();
    void Delete();
    void Configure();
    void Dismiss();
    void LateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Follow();
    std::vector<Platform::Connection> clicks_;
    ArvoTools::GlobalEvents::Subscription hideRequest_;
};

class ProductMenu : public ArvoTools::Util::SceneSingleton<ProductMenu> {
public:
    // Where the menus go (the planner canvas's layer).
    Platform::SceneObject* canvas = nullptr;

    void Start() override;
    void OnDestroy() override;
    void Show(Velto::Product* p_prod);
    void Hide();
    Velto::Product* GetTarget() const;
    UI_ProductMenu* Menu() const { return pmInstance.Get(); }
    void ClearProductMenuInstance() { pmInstance.Reset(); }

private:
    Platform::Ref<UI_ProductMenu> pmInstance;
    bool editable_ = true;
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
};

}  // namespace Velto::UI
