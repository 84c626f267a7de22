/*
 * Runs the configuration screen of one room: it builds or takes over the sub-area, marks the
 * products that offer a choice, and changes them when a tile or replacement is picked.
 * DesignProductsReady starts a delayed SpawnDots, a dot click opens the panel through
 * ShowTenantChoices, and SelectTile or SelectOption changes the room, records an undo step and has
 * the controller count the total again. The price, preview and blocked flags decide whether dots
 * may appear, so they are set before anything that could spawn dots. Delayed callbacks look the
 * screen up again through a Ref, since it may be gone by then. Views redraw when Notify raises
 * Changed.
 */
#include "tenant/TenantConfig.h"

#include <algorithm>

#include "core/ChangeManager.h"
#include "core/UserNotice.h"
#include "core/GlobalEventsManager.h"
#include "data/Json.h"
#include "data/Product.h"
#include "input/DeviceSensors.h"
#include "platform/ui/EventSystem.h"
#include "input/MainCam.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/SceneObject.h"
#include "products/Product.h"
#include "products/ProductCarousel.h"
#include "products/ProductController.h"
#include "room/RoomObject.h"
#include "room/SubAreaBuilder.h"

namespace Velto::UI {

namespace VD = Velto::Data;
using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;

namespace {

// Replaces the first "{0}" only, so "CONFIGUREER: {0}" with the name "Badkamer" gives
// "CONFIGUREER: Badkamer". A format without the marker comes back unchanged.
std::string FormatTitle(const std::string& format, const std::string& name) {
    std::string out = format;
    const auto at = out.find("{0}");
    if (at != std::string::npos) out.replace(at, 3, name);
    return out;
}

std::string SelectedDesignName() {
    auto design = Velto::Session::SelectedDesign();
    return design ? design->Name() : std::string();
}

}  // namespace

// ---- Start and end ----

void TenantConfig::Start() {
    subArea_ = Velto::Session::CurrentSubArea();
    if (!subArea_) {
        failed_ = true;
        Platform::Log::Error("No subarea selected!");
        // A room that is built for this screen later (the command line's open-room run builds
        // it itself) is taken over as it stands when its build is announced.
        awaitingRoom_ = true;
        // The build event that ends the wait arrives through these listeners. Open calls Subscribe
        // again later, which then does nothing because subscribed_ is already set.
        Subscribe();
        return;
    }
    Open(true);
}

// Start passes true to have the room built. OnSubAreaBuild passes false, because the room it was
// told about already stands. subArea_ must be set before the call, as the title and the ID check
// read it.
void TenantConfig::Open(bool build) {
    Subscribe();
    // The handler returns whether it used the key. One press closes one thing: with the preview
    // shown it closes that and leaves the panel for a later press.
    escapeKey_ = Platform::UI::EventSystem::AddKeyHandler(
        Platform::UI::EventSystem::kKeyOrderPanel, [this](Platform::UI::Key key) {
            if (key != Platform::UI::Key::Escape) return false;
            if (orderPreview.IsShown()) {
                HideOrderPreview();
                return true;
            }
            if (!isShowingTenantChoices) return false;
            HideTenantChoiceWindow();
            return true;
        });
    // showingPreview_ has to be cleared before SpawnDots, which returns at once while the flag is
    // set.
    previewHidden_ = orderPreview.Hidden.Add([this] {
        showingPreview_ = false;
        if (IsEditable()) SpawnDots();
        Notify();
    });
    title_ = FormatTitle(stringTitle, subArea_->DisplayName());
    ConnectController();
    SubAreaBuilder* builder = SubAreaBuilder::Instance();
    // The same room standing (or being built) already is not built a second time.
    RoomObject* standing = builder ? builder->CurrentSubArea() : nullptr;
    const bool built = standing && standing->Data && standing->Data->ID == subArea_->ID;
    if (build && builder && !built) builder->BuildSubArea(subArea_);
    Notify();
}

// Open tries this once and Update repeats it until a controller exists. The check on the
// connection keeps repeated calls from adding a second listener, which would start a second wait
// per signal.
void TenantConfig::ConnectController() {
    if (readyConnection_.Connected()) return;
    ProductController* controller = ProductController::Instance();
    if (!controller) return;
    auto self = MakeRef<TenantConfig>();
    readyConnection_ = controller->DesignProductsReady.Add([self] {
        TenantConfig* me = self.Get();
        Platform::Engine* engine = Platform::Engine::Current();
        if (!me || !engine) return;
        // A new ready signal restarts the wait, so dots come once, after the last signal. With the
        // default delay of 1.0 s, signals at 0 s and 0.4 s give dots at 1.4 s.
        if (me->dotWait_) engine->Cancel(me->dotWait_);
        me->dotWait_ = engine->WaitSeconds(me->Token(), me->dotDelaySeconds, [self] {
            if (TenantConfig* t = self.Get()) {
                // The handle is cleared as soon as the wait has run, so a later ready signal does
                // not try to cancel a finished wait.
                t->dotWait_ = {};
                t->SpawnDots();
            }
        });
    });
}

void TenantConfig::Update() {
    // The room makes its product controller when the scene has none: listen once it is there.
    if (!failed_ && !readyConnection_.Connected()) ConnectController();
}

void TenantConfig::OnDestroy() {
    // Leaving the room leaves the head-mounted view too: no other screen has a way back.
    if (IsInVR()) ArvoTools::Control::VRMode::SetOn(false);
    previewHidden_.Disconnect();
    escapeKey_.Disconnect();
    Unsubscribe();
    readyConnection_.Disconnect();
}

void TenantConfig::Subscribe() {
    // The flag makes repeated calls harmless. The tap listener is not among these:
    // ShowTenantChoices adds it, so taps are heard only while a panel is open.
    if (subscribed_) return;
    GEM::AddListener<SubAreaBuildEvent>(this, &TenantConfig::OnSubAreaBuild);
    GEM::AddListener<Velto::BlueprintSelectedEvent>(this, &TenantConfig::OnBlueprintSelected);
    GEM::AddListener<ProductSelectedEvent>(this, &TenantConfig::OnProductSelected);
    GEM::AddListener<VariationChangedEvent>(this, &TenantConfig::OnVariationChanged);
    subscribed_ = true;
}

void TenantConfig::Unsubscribe() {
    if (!subscribed_) return;
    GEM::RemoveListener<SubAreaBuildEvent>(this, &TenantConfig::OnSubAreaBuild);
    GEM::RemoveListener<Velto::BlueprintSelectedEvent>(this, &TenantConfig::OnBlueprintSelected);
    GEM::RemoveListener<ProductSelectedEvent>(this, &TenantConfig::OnProductSelected);
    GEM::RemoveListener<VariationChangedEvent>(this, &TenantConfig::OnVariationChanged);
    // The tap listener has a flag of its own because it comes and goes with the panel, and it may
    // still be registered when the screen is destroyed.
    if (listeningToTaps_) GEM::RemoveInputListener<ArvoTools::Input::TappedEventArgs>(this, &TenantConfig::OnGlobalTap);
    listeningToTaps_ = false;
    subscribed_ = false;
}

// Without a sub-area the answer is false. BlockTenantInput sets blocked_ and nothing in this class
// clears it, so a blocked screen stays uneditable for its lifetime.
bool TenantConfig::IsEditable() const { return subArea_ && subArea_->IsEditable && !blocked_; }

// ---- Events ----

void TenantConfig::OnSubAreaBuild(SubAreaBuildEvent&) {
    if (awaitingRoom_) {
        subArea_ = Velto::Session::CurrentSubArea();
        // While the session still has no sub-area, awaitingRoom_ stays set and the next build
        // event tries again.
        if (!subArea_) return;
        awaitingRoom_ = false;
        failed_ = false;
        Open(false);
    }
    RemovePriceTags();
    // The replacement options belong to a product of the previous build, so they are dropped
    // before the views are told to redraw.
    productOptions_.reset();
    currentProductOptionGroup.reset();
    const bool editable = IsEditable();
    for (auto& ref : disableOnViewOnly)
        if (Platform::SceneObject* o = ref.Get()) o->SetActive(editable);
    Notify();
}

// The dots are not rebuilt here. They return when the controller next reports its products ready
// and the delay has passed.
void TenantConfig::OnBlueprintSelected(Velto::BlueprintSelectedEvent&) {
    RemovePriceTags();
    HideTenantChoiceWindow();
    RemoveDots();
    Notify();
}

void TenantConfig::OnProductSelected(ProductSelectedEvent&) {
    // A tapped product: as a click on its dot, so another product switches the panel.
    ProductController* controller = ProductController::Instance();
    Velto::Product* product = controller ? controller->SelectedProduct() : nullptr;
    if (!product) return;
    if (auto dot = DotOf(product)) {
        // OnProductDotClicked closes the panel when the selected dot is clicked again. This check
        // keeps a tap on the product whose panel is open from closing it. A product without a dot
        // is ignored.
        if (dot.get() != selectedDot.get()) OnProductDotClicked(dot);
    }
}

void TenantConfig::OnGlobalTap(ArvoTools::Input::TappedEventArgs& e) {
    // A tap that no object took (empty floor, a wall) closes the panel.
    if (e.HasConsumer) return;
    HideTenantChoiceWindow();
}

void TenantConfig::OnVariationChanged(VariationChangedEvent& e) {
    // Another product of the room may share the group: the open rows follow the choice. The
    // event's own name decides, not the groups' current choice, which the products set as
    // they hear the same event (perhaps after this screen).
    if (!isShowingTenantChoices || !e.VariationGroup) return;
    Velto::Product* product = PanelProduct();
    // A local group applies to one product, so an event for it counts only when the caller's ID is
    // that of the panel's product. Shared groups pass whichever product raised the event.
    if (e.VariationGroup->IsLocal && (!product || e.IdOfProductCalled != MakeUniqueID(product).ID)) return;
    for (auto& row : items_Variations) {
        // Groups and variations are compared by name, because each product can hold its own group
        // objects. A variation name that is not among the row's tiles leaves the selection as it
        // was.
        if (!row.VariationGroup || row.VariationGroup->Name != e.VariationGroup->Name) continue;
        for (size_t i = 0; i < row.items.size(); ++i)
            if (row.items[i]->Name == e.VariationName) row.selected = static_cast<int>(i);
    }
}

// ---- Dots ----

bool TenantConfig::OffersChoice(const Velto::Product& product) {
    const VD::ProductData* data = product.Data();
    ProductController* controller = ProductController::Instance();
    // Without data or a controller nothing can be offered, so no dot is made. Otherwise a shared
    // group, a local group or a replacement is enough by itself.
    if (!data || !controller) return false;
    if (data->HasActiveVariationGroups(controller->SceneVariationGroups)) return true;
    // Groups that apply to this product alone are not among the scene's groups.
    for (const auto& g : data->VariationGroups())
        if (g && g->IsLocal && g->HasTwoAvailableOptions()) return true;
    return !controller->GetProductReplacements(product).empty();
}

// Joins the design name, a dot and the position written with one decimal. Products whose positions
// format alike share one mark, and a product moved far enough to change a decimal counts as
// unvisited again. Changing this format would orphan the marks already stored.
std::string TenantConfig::VisitedKey(const std::string& designName, const Platform::Vector3& worldPosition) {
    return designName + "." + Velto::Data::Json::FormatVectorOneDecimal(worldPosition);
}

bool TenantConfig::IsVisited(const Velto::Product& product) const {
    const std::string key = VisitedKey(SelectedDesignName(), product.GetTransform().Position());
    return Platform::Preferences::Instance().GetInt(key, 0) == 1;
}

// Compares addresses. A dot whose product is gone yields null from its Ref and cannot match, since
// a null argument has been turned away first.
std::shared_ptr<UI_ProductTracker> TenantConfig::DotOf(const Velto::Product* product) const {
    if (!product) return nullptr;
    for (const auto& d : dots)
        if (d->Product.Get() == product) return d;
    return nullptr;
}

void TenantConfig::SetIcon(UI_ProductTracker& dot, TrackerType type) { dot.currentType = type; }

// Builds the list anew each time, so it may be called repeatedly without doubling dots. While the
// room is not editable, or prices or the preview are shown, it leaves the list untouched.
void TenantConfig::SpawnDots() {
    if (!IsEditable() || showingPrices_ || showingPreview_) return;
    RemoveDots();
    ProductController* controller = ProductController::Instance();
    if (!controller) return;
    // The head-mounted view has no screen to put dots on: its carousel walks the products.
    if (ArvoTools::Control::VRMode::IsOn()) {
        if (ProductCarousel* carousel = ProductCarousel::Instance()) carousel->Init();
        Notify();
        return;
    }
    if (ProductCarousel* carousel = ProductCarousel::Instance()) carousel->Hide();
    for (Velto::Product* p : controller->DesignProducts()) {
        if (!p || p->IsBeingDestroyed() || !OffersChoice(*p)) continue;
        auto dot = std::make_shared<UI_ProductTracker>();
        dot->Product = p->MakeRef<Velto::Product>();
        // Tells the product itself that it has options. OnProductSwapped does the same for a
        // replacement, which takes over a dot without passing through here.
        p->SetTenantOptionsAvailable(true);
        SetIcon(*dot, IsVisited(*p) ? TrackerType::Visited : TrackerType::Unvisited);
        dots.push_back(std::move(dot));
    }
    Notify();
}

void TenantConfig::RemoveDots() {
    // The dots are shared pointers, and selectedDot or a view may still hold one after the list is
    // cleared. Clearing isSelected makes HasLine false for those too.
    for (auto& d : dots) d->isSelected = false;
    dots.clear();
    Notify();
}

// Works as a toggle: clicking A opens its panel, A again closes it, and B while A is open moves
// the panel to B. The old dot becomes Visited in each case.
void TenantConfig::OnProductDotClicked(const std::shared_ptr<UI_ProductTracker>& p_dot) {
    if (!p_dot) return;
    // This must be read before the branches below reset or replace selectedDot.
    const bool wasSelected = selectedDot && selectedDot.get() == p_dot.get();
    if (selectedDot) {
        selectedDot->isSelected = false;
        SetIcon(*selectedDot, TrackerType::Visited);
    }
    if (wasSelected) {
        selectedDot.reset();
        HideTenantChoiceWindow();
        Notify();
        return;
    }
    Velto::Product* product = p_dot->Product.Get();
    if (!product || product->IsBeingDestroyed()) {
        // The product went away under its dot: the dot goes too, and no panel opens for it.
        dots.erase(std::remove(dots.begin(), dots.end(), p_dot), dots.end());
        selectedDot.reset();
        HideTenantChoiceWindow();
        Notify();
        return;
    }
    p_dot->isSelected = true;
    SetIcon(*p_dot, TrackerType::Viewing);
    // The mark is stored on opening, whether or not anything is then chosen. It uses the position
    // of this moment, which IsVisited must find again later.
    Platform::Preferences::Instance().SetInt(VisitedKey(SelectedDesignName(), product->GetTransform().Position()), 1);
    selectedDot = p_dot;
    ShowTenantChoices(*product);
    Notify();
}

// ---- Panel ----

Velto::Product* TenantConfig::PanelProduct() const {
    Velto::Product* p = panelProduct_.Get();
    // A product that is being destroyed counts as none, so callers need a single null check before
    // they use it.
    return p && !p->IsBeingDestroyed() ? p : nullptr;
}

// Also used to move an open panel to another product. The old rows are then removed without
// HideTenantChoiceWindow, which would clear the selectedDot that OnProductDotClicked has just set.
void TenantConfig::ShowTenantChoices(Velto::Product& product) {
    if (isShowingTenantChoices) RemoveRows();
    panelProduct_ = product.MakeRef<Velto::Product>();
    productOptions_.reset();
    if (ProductController* controller = ProductController::Instance()) {
        auto replacements = controller->GetProductReplacements(product);
        if (!replacements.empty()) {
            VD::ProductOptionsData options;
            options.SelectedProduct =
                VD::ProductOptionsData::ProductOption(product.Data() ? product.Data()->ID : "null", product.ExtraPrice());
            options.Replacements = std::move(replacements);
            options.Position = product.GetTransform().Position();
            productOptions_ = options;
            currentProductOptionGroup = std::make_unique<UI_TenantProductOptionGroup>();
            currentProductOptionGroup->onSwapped = [this](Velto::Product& made) { OnProductSwapped(made); };
            currentProductOptionGroup->Init(product, options);
        }
    }
    CreateAllVariationGroupsForProduct(product);
    // The flag prevents a second registration when the panel moves from one product to another
    // while it is open.
    if (!listeningToTaps_) {
        GEM::AddInputListener<ArvoTools::Input::TappedEventArgs>(this, &TenantConfig::OnGlobalTap);
        listeningToTaps_ = true;
    }
    isShowingTenantChoices = true;
}

// Rebuilds the rows from the product's own groups. It also writes the scene's limits into those
// groups, so IsEnabled on the product's variations is changed here and not merely read.
void TenantConfig::CreateAllVariationGroupsForProduct(Velto::Product& product) {
    items_Variations.clear();
    VD::ProductData* data = product.Data();
    ProductController* controller = ProductController::Instance();
    if (!data) return;
    for (const auto& group : data->VariationGroups()) {
        if (!group) continue;
        // The planner's limits live in the scene's group of that name: a variation is offered
        // only when the scene group has it enabled.
        // FindVariationWithName applies the design's limits for a resident; a shared group of
        // that name in the room (another product's) holds the limits too.
        auto scene = controller ? controller->FindVariationWithName(group->Name, &product) : nullptr;
        if (controller && !group->IsLocal)
            for (const auto& g : controller->SceneVariationGroups)
                if (g && g->Name == group->Name) {
                    scene = g;
                    break;
                }
        // When both pointers are the same group there is nothing to copy.
        if (scene && scene.get() != group.get()) {
            for (auto& v : group->Variations) {
                if (!v) continue;
                auto it = std::find_if(scene->Variations.begin(), scene->Variations.end(),
                                       [&v](const auto& s) { return s && s->Name == v->Name; });
                // A variation that the scene group does not list is disabled as well. If a group
                // has three variations and the scene enables two, the row gets two tiles. If the
                // scene enables one, the test below drops the whole row.
                v->IsEnabled = it != scene->Variations.end() && (*it)->IsEnabled;
            }
        }
        if (!group->HasTwoAvailableOptions()) continue;
        UI_TenantConfigVariationGroup row;
        row.VariationGroup = group;
        for (const auto& v : group->Variations)
            if (v && v->IsEnabled) row.items.push_back(v);
        // The index counts enabled tiles, not all variations. With A disabled and C current among
        // A, B and C, the tiles are B and C and selected becomes 1. If the current variation is
        // itself disabled, selected stays -1.
        auto current = group->CurrentVariation();
        for (size_t i = 0; current && i < row.items.size(); ++i)
            if (row.items[i]->Name == current->Name) {
                row.selected = static_cast<int>(i);
                break;
            }
        items_Variations.push_back(std::move(row));
    }
}

void TenantConfig::SelectTile(size_t rowIndex, size_t tileIndex) {
    Velto::Product* product = PanelProduct();
    if (!product || rowIndex >= items_Variations.size()) return;
    UI_TenantConfigVariationGroup& row = items_Variations[rowIndex];
    // Tapping the tile that is already selected does nothing, so it leaves no undo step and no
    // change entry.
    if (tileIndex >= row.items.size() || row.selected == static_cast<int>(tileIndex)) return;
    row.selected = static_cast<int>(tileIndex);
    // These copies keep the variation and group alive on their own. The row is a reference into
    // items_Variations and would dangle if the change below caused the rows to be rebuilt.
    std::shared_ptr<VD::VariationData> variation = row.items[tileIndex];
    std::shared_ptr<VD::VariationGroup> group = row.VariationGroup;
    // The product changes first and the total is counted after, so the total is that of the
    // room as it now stands.
    UndoStep step;
    step.text = std::string(group->Type == VD::VariationType::subProduct ? "onderdeel " : "kleur ") +
                (product->Data() ? product->Data()->Name : std::string());
    step.product = product->MakeRef<Velto::Product>();
    step.group = group;
    // Has to be read before ChangeVariation, after which the group's current variation may be the
    // new one.
    step.previous = group->CurrentVariation();
    step.at = product->GetTransform().Position();
    Velto::Product::ChangeVariation(*group, *variation, MakeUniqueID(product));
    // The entry is remembered only when AddChange returns true, so that Undo removes only what
    // this choice put on the list.
    if (ArvoTools::ChangeManager::Instance().AddChange(variation.get())) step.addedChange = variation.get();
    // A choice with no earlier variation, or with the same one, has nothing to go back to and gets
    // no step.
    if (step.previous && step.previous != variation) undo_.push_back(std::move(step));
    if (ProductController* controller = ProductController::Instance()) controller->UpdateTotalPrice();
    Notify();
}

// Clears only the panel's contents. The selected dot, panelProduct_ and the showing flag stay,
// which lets ShowTenantChoices refill a panel that remains open.
void TenantConfig::RemoveRows() {
    items_Variations.clear();
    productOptions_.reset();
    currentProductOptionGroup.reset();
}

void TenantConfig::SelectOption(size_t index) {
    if (!currentProductOptionGroup) return;
    Velto::Product* before = currentProductOptionGroup->CurrentProduct();
    const bool wasSwapping = currentProductOptionGroup->IsSwapping();
    // The step is filled in before Select, because the product may be gone from the room
    // afterwards and its name, place and choices could no longer be read.
    UndoStep step;
    step.replacement = true;
    if (before) {
        step.text = "vervanging " + (before->Data() && !before->Data()->Name.empty() ? before->Data()->Name
                                                                                      : std::string("Geen"));
        step.previousId = before->Data() && !before->Data()->ID.empty() ? before->Data()->ID : std::string("null");
        // Kept as a bare address to look up the change entry. It is not dereferenced, as the
        // product may no longer exist by the time Undo uses it.
        step.removedChange = before;
        step.at = before->GetTransform().Position();
        // Choices are kept as names rather than pointers, because the product that Undo brings
        // back has groups of its own.
        if (before->Data())
            for (const auto& g : before->Data()->VariationGroups())
                if (g)
                    if (auto current = g->CurrentVariation()) step.choices.emplace_back(g->Name, current->Name);
    }
    currentProductOptionGroup->Select(index);
    // A swap started when the product that stood there is gone from the room.
    const bool swapped = !wasSwapping && before && currentProductOptionGroup->IsSwapping();
    // Covers a swap that completes inside Select: nothing is swapping any more, yet another
    // product is current. If neither case holds, as when a swap was already running, no step is
    // recorded.
    const bool swappedAtOnce = !wasSwapping && before && !currentProductOptionGroup->IsSwapping() &&
                               currentProductOptionGroup->CurrentProduct() != before;
    if ((swapped || swappedAtOnce) && !undoing_) {
        // If the new product does not exist yet, the step is left without a live product and
        // OnProductSwapped attaches one by position.
        if (Velto::Product* now = currentProductOptionGroup->CurrentProduct()) step.product = now->MakeRef<Velto::Product>();
        undo_.push_back(std::move(step));
    }
    if (ProductController* controller = ProductController::Instance()) controller->UpdateTotalPrice();
    Notify();
}

bool TenantConfig::Undo() {
    if (undo_.empty()) return false;
    UndoStep step = std::move(undo_.back());
    // The step is taken off before the checks, so one that can no longer be undone is dropped.
    // That call returns false, and the next one tries the step before it.
    undo_.pop_back();
    Velto::Product* product = step.product.Get();
    auto& changes = ArvoTools::ChangeManager::Instance();
    if (!step.replacement) {
        if (!product || product->IsBeingDestroyed() || !step.previous || !product->Data()) return false;
        // The product may have been exchanged and brought back since: its groups are its own.
        std::shared_ptr<VD::VariationGroup> group;
        for (const auto& g : product->Data()->VariationGroups())
            if (g && g->Name == step.group->Name) group = g;
        if (!group) return false;  // another product stands there now, without this choice
        std::shared_ptr<VD::VariationData> previous = step.previous;
        for (const auto& v : group->Variations)
            if (v && v->Name == step.previous->Name) previous = v;
        Velto::Product::ChangeVariation(*group, *previous, MakeUniqueID(product));
        // Only an entry added by this choice is removed. An entry that was already there belongs
        // to an earlier change and stays.
        if (step.addedChange) changes.RemoveChange(step.addedChange);
        if (PanelProduct() == product) CreateAllVariationGroupsForProduct(*product);
    } else {
        if (!product || product->IsBeingDestroyed()) return false;
        // The way back runs through the replacement list of an open panel, so the panel is opened
        // for this product if it is not already.
        if (PanelProduct() != product || !currentProductOptionGroup) {
            // Hiding first clears selectedDot. Otherwise clicking a dot that is still selected
            // would close the panel instead of opening it.
            HideTenantChoiceWindow();
            if (auto dot = DotOf(product)) OnProductDotClicked(dot);
            else ShowTenantChoices(*product);
        }
        if (!currentProductOptionGroup || currentProductOptionGroup->IsSwapping()) return false;
        const auto& items = currentProductOptionGroup->Items();
        auto it = std::find_if(items.begin(), items.end(),
                               [&step](const UI_TenantProductOptionItem& i) { return i.Option.ID == step.previousId; });
        if (it == items.end()) return false;
        undoing_ = true;
        // The product comes back with the choices it had when it was replaced.
        restoreChoices_ = step.choices;
        // restoreChoices_ must be filled before this call, because OnProductSwapped consumes it
        // and may run inside Select.
        currentProductOptionGroup->Select(static_cast<size_t>(it - items.begin()));
        undoing_ = false;
        // Neither the swap nor its undoing is left as an unsaved change.
        changes.RemoveChange(product);
        if (step.removedChange) changes.RemoveChange(step.removedChange);
    }
    if (ProductController* controller = ProductController::Instance()) controller->UpdateTotalPrice();
    Velto::UserNotice::Notify("Ongedaan gemaakt: " + step.text);
    Notify();
    return true;
}

// Called through onSwapped, for a choice and for its undoing alike. Undo steps whose product is
// gone are attached to the new product if their places lie less than 0.001 apart: a step at (1, 0,
// 2) matches a product at (1, 0, 2.0005), but not one at (1, 0, 2.01).
void TenantConfig::OnProductSwapped(Velto::Product& made) {
    // The choice that made this product now concerns the new product.
    // Choices at this place follow the product that stands there now.
    for (auto& step : undo_)
        if (!step.product.Get() && glm::distance(step.at, made.GetTransform().Position()) < 1e-3f)
            step.product = made.MakeRef<Velto::Product>();
    if (!restoreChoices_.empty() && made.Data()) {
        // Moved to a local and cleared before anything changes, so the choices are applied to one
        // product only and a later swap does not receive them again.
        const auto choices = std::move(restoreChoices_);
        restoreChoices_.clear();
        for (const auto& [groupName, variationName] : choices)
            for (const auto& g : made.Data()->VariationGroups()) {
                if (!g || g->Name != groupName) continue;
                auto current = g->CurrentVariation();
                // A variation that is already current is skipped. A stored name that the product
                // does not have leaves the product's own choice in place.
                if (current && current->Name == variationName) continue;
                for (const auto& v : g->Variations)
                    if (v && v->Name == variationName) Velto::Product::ChangeVariation(*g, *v, MakeUniqueID(&made));
            }
    }
    // The dot and the panel follow the new product.
    panelProduct_ = made.MakeRef<Velto::Product>();
    if (selectedDot) selectedDot->Product = made.MakeRef<Velto::Product>();
    made.SetTenantOptionsAvailable(true);
    // The rows are built after the choices are restored, so their selected tiles show the restored
    // state.
    CreateAllVariationGroupsForProduct(made);
    if (currentProductOptionGroup) productOptions_ = currentProductOptionGroup->ProductOptionsData;
    if (ProductController* controller = ProductController::Instance()) controller->UpdateTotalPrice();
    Notify();
}

// May be called with no panel open: each step then finds nothing to undo, and Changed is still
// raised. It is the full close, whereas RemoveRows only empties the panel.
void TenantConfig::HideTenantChoiceWindow() {
    RemoveRows();
    if (listeningToTaps_) GEM::RemoveInputListener<ArvoTools::Input::TappedEventArgs>(this, &TenantConfig::OnGlobalTap);
    listeningToTaps_ = false;
    if (selectedDot) {
        selectedDot->isSelected = false;
        SetIcon(*selectedDot, TrackerType::Visited);
    }
    selectedDot.reset();
    panelProduct_ = {};
    if (UI_TenantProductVariationInfo* info = productVariationInfo.Get()) info->Hide();
    isShowingTenantChoices = false;
    Notify();
}

void TenantConfig::ShowProcuctVariationInfo(VD::VariationData& p_data) {
    if (UI_TenantProductVariationInfo* info = productVariationInfo.Get()) info->SetVariationInfo(p_data);
}

void TenantConfig::ShowProductInfo(VD::ProductData* p_data) {
    if (UI_TenantProductVariationInfo* info = productVariationInfo.Get()) info->SetProductInfo(p_data);
}

// ---- Price tags, preview, blocking ----

void TenantConfig::RemovePriceTags() { productPrices.clear(); }

void TenantConfig::ShowProductPrices(bool p_show) {
    if (!p_show) {
        // Cleared before SpawnDots, which refuses to work while prices are shown.
        showingPrices_ = false;
        RemovePriceTags();
        SpawnDots();
        Notify();
        return;
    }
    showingPrices_ = true;
    HideTenantChoiceWindow();
    RemoveDots();
    // Removing the old tags first keeps a second call from listing products twice. Structural
    // products and those with an extra price of zero or less get no tag.
    RemovePriceTags();
    if (ProductController* controller = ProductController::Instance())
        for (Velto::Product* p : controller->Products())
            if (p && !p->IsStructural() && p->ExtraPrice() > 0.0f)
                productPrices.push_back({p->MakeRef<Velto::Product>(), p->ExtraPrice()});
    Notify();
}

void TenantConfig::ShowOrderPreview() {
    // Set before the rest, so a dot wait that ends while the preview is open finds the flag and
    // adds no dots over it.
    showingPreview_ = true;
    RemoveDots();
    RemovePriceTags();
    HideTenantChoiceWindow();
    orderPreview.Show();
    Notify();
}

// If the preview is not shown, only the flag is cleared and no dots are spawned.
void TenantConfig::HideOrderPreview() {
    // The preview's Hidden brings the dots back.
    if (orderPreview.IsShown()) orderPreview.Hide();
    else showingPreview_ = false;
    Notify();
}

// ---- VR ----

namespace {

// Looked up anew in the delayed callbacks, because a pointer kept across the wait could outlive
// the camera. Null without an engine or a camera.
Velto::Control::MainCam* SceneCamera() {
    Platform::Engine* engine = Platform::Engine::Current();
    return engine ? engine->FindObjectOfType<Velto::Control::MainCam>() : nullptr;
}

void CameraToOrigin(Velto::Control::MainCam* camera) {
    if (!camera) return;
    camera->Object().GetTransform().SetPosition(Platform::Vector3(0.0f));
    camera->Object().GetTransform().SetRotation(Platform::IdentityRotation());
}

}  // namespace

bool TenantConfig::IsInVR() const { return ArvoTools::Control::VRMode::IsOn(); }

void TenantConfig::VRButtonClicked() {
    if (IsInVR()) SwapToNormal();
    else SwapToVR();
}

void TenantConfig::SwapToVR() {
    using ArvoTools::Control::VRMode;
    if (!VRMode::IsAvailable()) {
        Platform::Log::Info("[TenantConfig.SwapToVR] no head-mounted view on this device");
        Velto::UserNotice::Notify("VR is niet beschikbaar op dit apparaat");
        return;
    }
    // vrSwitching_ stays set until the delayed part has run, which blocks both directions during a
    // switch. A quick second press therefore does nothing.
    if (vrSwitching_ || VRMode::IsOn()) return;
    vrSwitching_ = true;
    HideTenantChoiceWindow();
    Velto::Control::MainCam* camera = SceneCamera();
    CameraToOrigin(camera);
    ProductController* controller = ProductController::Instance();
    if (controller) controller->HideProducts();
    VRMode::SetOn(true);
    // Repeated after the mode change, so the camera is at the origin whatever the switch did to
    // its transform.
    CameraToOrigin(camera);
    if (camera) camera->FadeInVR();
    // Must follow SetOn(true): with VR on, SpawnDots starts the carousel instead of making dots.
    SpawnDots();
    auto self = MakeRef<TenantConfig>();
    Object().GetEngine().WaitSeconds(Token(), kVRSettleSeconds, [self] {
        TenantConfig* me = self.Get();
        if (!me) return;
        me->vrSwitching_ = false;
        // The camera stays enabled for the 3.5 seconds after FadeInVR begins and is switched off
        // only then. SwapToNormal enables it again before fading out.
        if (Velto::Control::MainCam* cam = SceneCamera()) cam->SetEnabled(false);
        if (ProductController* c = ProductController::Instance()) c->PlaySpawnAnimation();
        me->Notify();
    });
    Notify();
}

void TenantConfig::SwapToNormal() {
    if (vrSwitching_ || !IsInVR()) return;
    vrSwitching_ = true;
    auto self = MakeRef<TenantConfig>();
    Object().GetEngine().WaitEndOfFrame(Token(), [self] {
        TenantConfig* me = self.Get();
        if (!me) return;
        Velto::Control::MainCam* camera = SceneCamera();
        CameraToOrigin(camera);
        // Holds the rest of the switch so that it can run after the fade, or at once when there is
        // no camera. Without the direct call vrSwitching_ would stay set and block every later
        // switch.
        auto faded = [self] {
            TenantConfig* t = self.Get();
            if (!t) return;
            ArvoTools::Control::VRMode::SetOn(false);
            t->RemoveDots();
            if (ProductCarousel* carousel = ProductCarousel::Instance()) carousel->Hide();
            t->vrSwitching_ = false;
            // Uses the same handle as the ready signal's wait, so a signal in this second cancels
            // it and starts its own. The mode is already off here, which makes SpawnDots create
            // dots again.
            t->dotWait_ = t->Object().GetEngine().WaitSeconds(t->Token(), 1.0, [self] {
                if (TenantConfig* again = self.Get()) {
                    again->dotWait_ = {};
                    again->SpawnDots();
                }
            });
            t->Notify();
        };
        if (camera) {
            camera->SetEnabled(true);
            camera->FadeOutVR(faded);
        } else {
            faded();
        }
    });
}

void TenantConfig::BlockTenantInput() {
    // Set first, so that IsEditable is already false for anything reacting to the notifications
    // below, and a dot wait still running ends without dots.
    blocked_ = true;
    HideTenantChoiceWindow();
    RemoveDots();
    RemovePriceTags();
    Notify();
}

}  // namespace Velto::UI
