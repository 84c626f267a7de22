/*
 * Runs the planner's room screen: it starts the room build, sets the product filter for the
 * current step, and shows or hides the toolbar and the menu at a tapped product. The parts mostly
 * talk through global events. A finished build or a flow change leads to Apply, which raises the
 * filter event and shows or hides the toolbar, while the variation close-up hides the toolbar
 * until it ends. Whether the sub-area is editable is read again at each SubAreaBuildEvent, and
 * both the toolbar and the product menu stay away when it is not.
 */
#include "planner/PlannerProductPlacement.h"

#include <algorithm>

#include "core/Flow.h"
#include "planner/PlannerLook.h"
#include "planner/PlannerVariationSelection.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "room/SubAreaBuilder.h"
#include "session/CentralManager.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;
namespace L = Velto::Planner::Look;
using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;
using ArvoTools::GlobalEvents::Subscription;

namespace {
// No current sub-area counts as editable, so the controls are not blocked before one is chosen.
bool SubAreaEditable() {
    auto sub = Velto::Session::CurrentSubArea();
    return !sub || sub->IsEditable;
}
// Without a flow controller the empty name matches neither default planning state, so Apply leaves
// the filter and toolbar of an editable room alone.
std::string CurrentFlowState() {
    ArvoTools::Flow::FlowController* flow = ArvoTools::Flow::FlowController::Instance();
    return flow ? flow->CurrentStateName() : std::string();
}
}  // namespace

// ---- Placement buttons ----

void UI_PlannerProductPlacementButton::Init() {
    // A chosen button stops reacting by ignoring its clicks; it keeps its colours, so the step
    // it stands for reads clearly.
    if (btnSelect)
        click_ = btnSelect->onClick.Add([this] {
            if (!IsSelected) Select();
        });
}

// Does not test IsSelected itself, so a direct call on a chosen button signals again; the click
// handler and the toolbar test it first. The flag and colours are set before the signal, so
// listeners see the new state.
void UI_PlannerProductPlacementButton::Select() {
    IsSelected = true;
    if (highLight) highLight->color = selectionColour;
    if (btnSelect && btnSelect->Label()) btnSelect->Label()->color = Style::Surface;
    OnSelected.Invoke(this, selectionColour);
}

// Raises no signal, which lets the toolbar deselect one button while handling the other without
// the two calling each other in a loop.
void UI_PlannerProductPlacementButton::Deselect() {
    IsSelected = false;
    if (highLight) highLight->color = Style::Secondary;
    if (btnSelect && btnSelect->Label()) btnSelect->Label()->color = Style::Ink;
}

void UI_PlannerProductPlacementButton::OnDestroy() { click_.Disconnect(); }

// ---- Toolbar ----

void PlannerToolbar::Start() {
    // Mode is static and outlives a toolbar, so a new one must not inherit Variations from the
    // last.
    Mode = PlannerToolbarMode::Products;
    if (btnProducts) {
        btnProducts->Init();
        connections_.push_back(btnProducts->OnSelected.Add([this](auto*, Platform::Color) { OnProductsButton(); }));
    }
    if (btnVariations) {
        btnVariations->Init();
        connections_.push_back(btnVariations->OnSelected.Add([this](auto*, Platform::Color) { OnVariationsButton(); }));
    }
    subscriptions_.push_back(Subscription::To(this, &PlannerToolbar::OnSubAreaBuild));
    // The close-up has its own flag, apart from hidden_, so ending it does not bring back a bar
    // that Hide() put away. UI_PlannerProductPlacement answers the same two events with Hide() and
    // Show(). On exit either order works: the bar appears once both flags are cleared, whichever
    // handler comes last.
    subscriptions_.push_back(Subscription::To<EnterVariationMenuEvent>([this](EnterVariationMenuEvent&) {
        tempHidden_ = true;
        if (bar) bar->SetActive(false);
    }));
    subscriptions_.push_back(Subscription::To<ExitVariationMenuEvent>([this](ExitVariationMenuEvent&) {
        tempHidden_ = false;
        if (bar) bar->SetActive(!hidden_ && editable_);
    }));
    // Comes after the connections above, so that this first selection also runs OnProductsButton
    // and sets the subtitle and filter.
    if (btnProducts && !btnProducts->IsSelected) btnProducts->Select();
}

// Enabling the toolbar again returns it to products: Select leads to OnProductsButton, which
// deselects the variations button and hides its list.
void PlannerToolbar::OnEnable() {
    if (btnProducts && btnProducts->btnSelect && !btnProducts->IsSelected) btnProducts->Select();
}

void PlannerToolbar::OnDestroy() {
    connections_.clear();
    subscriptions_.clear();
}

void PlannerToolbar::OnProductsButton() {
    Mode = PlannerToolbarMode::Products;
    if (btnVariations) btnVariations->Deselect();
    if (txtSubTitle && btnProducts) txtSubTitle->text = btnProducts->titleString;
    GEM::Raise(RequestShowProductFilterEvent{});
    GEM::Raise(RequestHideProductMenuEvent{});
    HidePlannerVariation();
}

// Mirrors OnProductsButton: the product filter and the variation list are not both asked to show,
// and an open product menu is closed in either mode.
void PlannerToolbar::OnVariationsButton() {
    Mode = PlannerToolbarMode::Variations;
    if (btnProducts) btnProducts->Deselect();
    if (txtSubTitle && btnVariations) txtSubTitle->text = btnVariations->titleString;
    GEM::Raise(RequestHideProductFilterEvent{});
    GEM::Raise(RequestHideProductMenuEvent{});
    ShowPlannerVariation();
}

void PlannerToolbar::ShowPlannerVariation() {
    if (variationSelection) variationSelection->Show();
}

void PlannerToolbar::HidePlannerVariation() {
    if (variationSelection) variationSelection->Hide();
}

// Only lifts this one reason for hiding; during a close-up or in a room that is not editable the
// bar stays away until that ends too.
void PlannerToolbar::Show() {
    hidden_ = false;
    if (bar) bar->SetActive(!tempHidden_ && editable_);
}

// In variations mode this does more than hide the bar: selecting Products resets Mode, hides the
// variation list and requests the product filter. In products mode no event is raised.
void PlannerToolbar::Hide() {
    hidden_ = true;
    if (bar) bar->SetActive(false);
    // Leaving the toolbar leaves the product step.
    if (Mode == PlannerToolbarMode::Variations && btnProducts) btnProducts->Select();
}

bool PlannerToolbar::IsShown() const { return bar && bar->ActiveSelf(); }

void PlannerToolbar::OnSubAreaBuild(SubAreaBuildEvent&) {
    editable_ = SubAreaEditable();
    if (bar) bar->SetActive(!hidden_ && !tempHidden_ && editable_);
}

// ---- Planning step ----

void UI_PlannerProductPlacement::Start() {
    // Editability may differ after a build even when the flow state does not, so the rules are
    // applied again with the current state.
    subscriptions_.push_back(Subscription::To<SubAreaBuildEvent>([this](SubAreaBuildEvent&) { Apply(CurrentFlowState()); }));
    subscriptions_.push_back(Subscription::To<ArvoTools::GlobalEvents::FlowStateChangedEvent>(
        [this](ArvoTools::GlobalEvents::FlowStateChangedEvent& e) { Apply(e.FlowState); }));
    subscriptions_.push_back(Subscription::To<EnterVariationMenuEvent>([this](EnterVariationMenuEvent& e) {
        FocusedProduct = e.Product;
        if (plannerToolbar) plannerToolbar->Hide();
    }));
    subscriptions_.push_back(Subscription::To<ExitVariationMenuEvent>([this](ExitVariationMenuEvent&) {
        FocusedProduct.Reset();
        // The room-layout step has no toolbar, so ending a close-up there leaves it hidden.
        if (plannerToolbar && CurrentFlowState() != plannerVresEdit) plannerToolbar->Show();
    }));
    // Building comes last, so a SubAreaBuildEvent raised during the build already finds its
    // subscribers.
    if (buildOnStart) BuildSubArea();
}

void UI_PlannerProductPlacement::OnDestroy() { subscriptions_.clear(); }

void UI_PlannerProductPlacement::BuildSubArea() {
    CentralManager* manager = CentralManager::Instance();
    if (!manager || !manager->HasSubArea()) {
        Platform::Log::Warning("[UI_PlannerProductPlacement.BuildSubArea] no sub-area selected");
        return;
    }
    Platform::Engine& engine = Object().GetEngine();
    // The builder and the product controller are created only when the scene has none, and both
    // before the build starts.
    SubAreaBuilder* builder = SubAreaBuilder::Instance();
    if (!builder) builder = &engine.CreateObject("SubAreaBuilder").AddComponent<SubAreaBuilder>();
    if (!ProductController::Instance()) Platform::Templates::Instance().Instantiate(engine, "ProductController");
    builder->BuildSubArea(manager->SelectedSubArea());
}

// A room that is not editable gets only a subtitle: it returns before any filter event. States
// other than the two planning steps change nothing.
void UI_PlannerProductPlacement::Apply(const std::string& state) {
    auto sub = Velto::Session::CurrentSubArea();
    if (sub && !sub->IsEditable) {
        if (txtSubTitle) txtSubTitle->text = "View " + sub->DisplayName();
        return;
    }
    if (state == plannerVresEdit) {
        ProductPlacementFilterEvent e;
        e.ProductCategory = "structural";
        e.Exclude = false;
        GEM::Raise(e);
        if (txtSubTitle) txtSubTitle->text = "VRES INDELING";
        if (plannerToolbar) plannerToolbar->Hide();
    } else if (state == plannerDesignEdit) {
        ProductPlacementFilterEvent e;
        e.ProductCategory = "structural";
        e.Exclude = true;
        GEM::Raise(e);
        if (txtSubTitle) txtSubTitle->text = sub ? sub->DisplayName() : std::string();
        if (plannerToolbar) plannerToolbar->Show();
    }
}

// ---- Product menu ----

UI_ProductMenu& UI_ProductMenu::Build(Platform::SceneObject& parent, Velto::Product& product) {
    Image& card = Build::Panel(parent, "ProductMenu", {0, 0}, {0, 0}, {640, 150}, Style::Surface, 30);
    // The pivot is the middle of the bottom edge; Follow relies on this when it centres and clamps
    // the card.
    card.Rect()->pivot = {0.5f, 0};
    auto& menu = card.Object().AddComponent<UI_ProductMenu>();
    // Held as a Ref, so the handlers can find out through Get() that the product is gone and then
    // merely dismiss the menu.
    menu.Product = product.MakeRef<Velto::Product>();
    menu.btnMove = &L::ButtonAt(card.Object(), "BtnMove", "Verplaatsen", {20, 25}, {190, 100}, Style::Secondary,
                                Style::Ink, 30);
    menu.btnDelete = &L::ButtonAt(card.Object(), "BtnDelete", "Verwijderen", {225, 25}, {190, 100}, Style::Secondary,
                                  L::Danger, 30);
    menu.btnConfig = &L::ButtonAt(card.Object(), "BtnConfig", "Instellen", {430, 25}, {190, 100}, Style::Primary,
                                  Style::Surface, 30);
    UI_ProductMenu* self = &menu;
    menu.clicks_.push_back(menu.btnMove->onClick.Add([self] { self->Move(); }));
    menu.clicks_.push_back(menu.btnDelete->onClick.Add([self] { self->Delete(); }));
    menu.clicks_.push_back(menu.btnConfig->onClick.Add([self] { self->Configure(); }));
    // Placed once here, so the card does not first appear in the canvas corner.
    menu.Follow();
    return menu;
}

void UI_ProductMenu::OnEnable() {
    // A hide request also drops the product from the selection, as Configure does; Move leaves the
    // selection as it is.
    hideRequest_ = Subscription::To<RequestHideProductMenuEvent>([this](RequestHideProductMenuEvent&) {
        if (Velto::Product* p = Product.Get())
            if (ProductController* c = ProductController::Instance()) c->RemoveProductFromSelection(p);
        Dismiss();
    });
}

void UI_ProductMenu::OnDisable() { hideRequest_ = {}; }

void UI_ProductMenu::OnDestroy() {
    clicks_.clear();
    hideRequest_ = {};
}

void UI_ProductMenu::Move() {
    if (Velto::Product* p = Product.Get()) p->EnterDragMode();
    Dismiss();
}

void UI_ProductMenu::Delete() {
    if (Velto::Product* p = Product.Get())
        if (ProductController* c = ProductController::Instance()) c->RemoveProducts({p}, true);
    Dismiss();
}

void UI_ProductMenu::Configure() {
    if (Velto::Product* p = Product.Get()) {
        EnterVariationMenuEvent e;
        e.Product = p->MakeRef<Velto::Product>();
        // Raised while the menu and selection still stand. A toolbar in variations mode reacts by
        // switching to products, which itself requests that product menus hide, so Dismiss can be
        // reached twice for one press.
        GEM::Raise(e);
        if (ProductController* c = ProductController::Instance()) c->RemoveProductFromSelection(p);
    }
    Dismiss();
}

void UI_ProductMenu::Dismiss() {
    // Clears the shared reference only if it still points here, so dismissing an old menu cannot
    // drop a newer one.
    if (ProductMenu* menu = ProductMenu::Instance(); menu && menu->Menu() == this) menu->ClearProductMenuInstance();
    hideRequest_ = {};
    if (!Object().IsDestroyed()) {
        Object().SetActive(false);
        Object().GetEngine().Destroy(Object());
    }
}

void UI_ProductMenu::LateUpdate() { Follow(); }

// Turns the viewport position (0 to 1) into canvas units, counted from the bottom left. On a 1920
// by 1080 canvas the 640 by 150 card keeps x within 336 to 1584 and y within 16 to 914, so a
// product at x 0.05 gives 96, raised to 336. If the product or camera is missing, the card stays
// where it was.
void UI_ProductMenu::Follow() {
    Velto::Product* p = Product.Get();
    Platform::Camera* camera = Platform::Camera::Main();
    auto* rt = Object().GetComponent<RectTransform>();
    if (!p || !camera || !rt) return;
    Platform::Transform* front = p->GetFrontCenterLocation();
    const Platform::Vector3 world = front ? front->Position() : p->GetTransform().Position();
    const Platform::Vector3 vp = camera->WorldToViewportPoint(world);
    const Vector2 canvas = L::CanvasSize(Object());
    const Vector2 size = rt->sizeDelta;
    // Above the product's front, clamped to the screen.
    Vector2 at(vp.x * canvas.x, vp.y * canvas.y + 40);
    // The inner max keeps the upper bound from falling below the lower one on a canvas narrower
    // than the card, which std::clamp does not allow.
    at.x = std::clamp(at.x, size.x / 2 + 16, std::max(size.x / 2 + 16, canvas.x - size.x / 2 - 16));
    at.y = std::clamp(at.y, 16.0f, std::max(16.0f, canvas.y - size.y - 16));
    rt->anchoredPosition = at;
}

void ProductMenu::Start() {
    // A planner's tap on a product that is not the selected one opens its menu.
    Velto::Product::PlacementHooks::showProductMenu = [](Velto::Product& p) {
        if (ProductMenu* menu = ProductMenu::Instance()) menu->Show(&p);
    };
    subscriptions_.push_back(Subscription::To<SubAreaBuildEvent>([this](SubAreaBuildEvent&) {
        editable_ = SubAreaEditable();
        if (!editable_) Hide();
    }));
}

void ProductMenu::OnDestroy() {
    subscriptions_.clear();
    Velto::Product::PlacementHooks::showProductMenu = {};
}

void ProductMenu::Show(Velto::Product* p_prod) {
    if (!p_prod || !editable_) {
        Hide();
        return;
    }
    // A repeated request for the same product keeps its menu. If the product is gone, GetTarget
    // gives null and the stale menu is replaced below.
    if (GetTarget() == p_prod) return;
    Hide();
    // Without an assigned canvas the menu goes under this component's own object.
    Platform::SceneObject* parent = canvas ? canvas : &Object();
    UI_ProductMenu& menu = UI_ProductMenu::Build(*parent, *p_prod);
    menu.GetTransform().SetLocalScale(Platform::Vector3(1.0f));
    pmInstance = menu.MakeRef<UI_ProductMenu>();
}

void ProductMenu::Hide() {
    if (UI_ProductMenu* menu = pmInstance.Get()) menu->Dismiss();
    pmInstance.Reset();
}

Velto::Product* ProductMenu::GetTarget() const {
    UI_ProductMenu* menu = pmInstance.Get();
    return menu ? menu->Product.Get() : nullptr;
}

}  // namespace Velto::UI
