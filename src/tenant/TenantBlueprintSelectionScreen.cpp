/*
 * Asks for the selected sub-area's latest configuration, offers its designs as entries and
 * previews one by having the sub-area rebuilt with that design alone. Start sends the request; the
 * answer lands in OnConfiguration unless Update has given up first, and waiting_ decides which of
 * the two acts. A preview blocks OK until DesignProductsReady fires, and Changed tells listeners
 * to redraw. The screen leaves by raising a global event: BlueprintSelectedEvent to go on with a
 * design, TenantLoggedInEvent to go back.
 */
#include "tenant/TenantBlueprintSelectionScreen.h"

#include "core/ChangeManager.h"
#include "core/Events.h"
#include "core/Formatter.h"
#include "core/GlobalEventsManager.h"
#include "core/UserNotice.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "products/ProductController.h"
#include "room/SubAreaBuilder.h"
#include "session/CentralManager.h"
#include "ui/Loader.h"
#include "ui/Messenger.h"

namespace Velto::UI {

using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;

namespace {

void ShowLoader(bool show) {
    if (Loader* loader = Loader::Instance()) {
        if (show) loader->Show("laden...");
        else loader->Hide();
        return;
    }
    UserNotice::Loading(show ? UserNotice::LoadingAction::Show : UserNotice::LoadingAction::Hide, "laden...");
}

// An empty id counts as no id, just like an absent one.
bool HasId(const std::optional<std::string>& id) { return id && !id->empty(); }

// The unsaved change of another design (one entry however often the resident switches).
const char kDesignChange = 0;

}  // namespace

// ---- An entry ----

void UI_TenantBlueprintSelectionItem::Init(std::shared_ptr<Data::DesignData> design) {
    DesignData = std::move(design);
    titleField = DesignData ? DesignData->Name() : std::string();
    const float price = DesignData ? DesignData->Price : 0.0f;
    // A price of 0.01 or less leaves the field empty, which the view shows as "Geen meerprijs";
    // 12.50 becomes a currency text.
    priceField = price > 0.01f ? ArvoTools::Util::Formatter::ToDutchCurrencyString(price) : std::string();
    SetSelected(false);
}

void UI_TenantBlueprintSelectionItem::SetSelected(bool selected) {
    selectedImg = selected;
    bgImgOpacity = selected ? 0.9f : 0.5f;
}

// ---- The screen ----

void TenantBlueprintSelectionScreen::Start() {
    CentralManager* manager = CentralManager::Instance();
    subArea_ = manager ? manager->SelectedSubArea() : nullptr;
    // waiting_ is still false here, so Update stays idle after this early way out.
    if (!subArea_) {
        Platform::Log::Warning("[TenantBlueprintSelectionScreen.Start] no sub-area selected");
        GEM::Raise(Velto::TenantLoggedInEvent{});
        return;
    }
    // Comes before the lookup below, so that a controller made here can still be connected to.
    EnsureRoomBuilder();
    if (ProductController* controller = ProductController::Instance()) {
        Platform::Ref<TenantBlueprintSelectionScreen> self = MakeRef<TenantBlueprintSelectionScreen>();
        ready_ = controller->DesignProductsReady.Add([self] {
            if (TenantBlueprintSelectionScreen* s = self.Get()) {
                s->okInteractable = true;
                s->Changed.Invoke();
            }
        });
    }
    ShowLoader(true);
    // Set before the request goes out: a callback that ran at once would otherwise be dropped by
    // OnConfiguration as given up.
    waiting_ = true;
    requestedAt_ = Object().GetEngine().Time();
    // Remembered now, because OnConfiguration replaces the configuration and Preview changes its
    // selected design. OkClicked compares against this id.
    if (subArea_->ConfigurationData && HasId(subArea_->ConfigurationData->SelectedDesignID))
        selectedIdBefore_ = subArea_->ConfigurationData->SelectedDesignID;
    Platform::Ref<TenantBlueprintSelectionScreen> self = MakeRef<TenantBlueprintSelectionScreen>();
    auto done = [self](std::shared_ptr<Data::ConfigurationData> config) {
        if (TenantBlueprintSelectionScreen* s = self.Get()) s->OnConfiguration(std::move(config));
    };
    if (getLatestConfiguration) getLatestConfiguration(subArea_->ID, done);
    else if (manager) manager->GetLatestConfiguration(subArea_->ID, false, done);
}

void TenantBlueprintSelectionScreen::Update() {
    // Strictly more than the limit: a request made at 5.0 s is given up in the first frame after
    // 25.0 s. Clearing waiting_ makes this happen once and has OnConfiguration ignore a late
    // answer.
    if (!waiting_ || Object().GetEngine().Time() - requestedAt_ <= kTimeoutSeconds) return;
    waiting_ = false;
    ShowLoader(false);
    const std::string header = "Foutmelding", text = "De ruimte kon niet worden geladen. Probeer het later opnieuw.";
    if (Messenger* m = Messenger::Instance()) m->AddMessage(header, text, {}, "OK");
    else UserNotice::ShowMessage(header, text);
    GEM::Raise(Velto::TenantLoggedInEvent{});
}

void TenantBlueprintSelectionScreen::OnDestroy() {
    ready_.Disconnect();
    // The entries' handlers hold a bare `this`, so their connections must end with the screen.
    connections_.clear();
}

void TenantBlueprintSelectionScreen::EnsureRoomBuilder() {
    Platform::Engine& engine = Object().GetEngine();
    // Without a registered template nothing is made; the users of Instance() therefore test for
    // null.
    if (!SubAreaBuilder::Instance() && Platform::Templates::Instance().Find("SubAreaBuilder"))
        Platform::Templates::Instance().Instantiate(engine, "SubAreaBuilder");
    if (!ProductController::Instance() && Platform::Templates::Instance().Find("ProductController"))
        Platform::Templates::Instance().Instantiate(engine, "ProductController");
}

void TenantBlueprintSelectionScreen::OnConfiguration(std::shared_ptr<Data::ConfigurationData> config) {
    if (!waiting_) return;  // given up already
    ShowLoader(false);
    waiting_ = false;
    if (!config) {
        // The central manager has told the backend's error; the overview is the way on.
        GEM::Raise(Velto::TenantLoggedInEvent{});
        return;
    }
    subArea_->ConfigurationData = config;
    const bool selectedNow = HasId(config->SelectedDesignID);
    // The choice is skipped only with at most one design, or when a design was selected both
    // before the request and in the answer. With three designs, an earlier id and none in the
    // answer, the entries are shown.
    if (config->Designs.size() > 1 && (!selectedIdBefore_ || !selectedNow)) {
        items.clear();
        connections_.clear();
        std::shared_ptr<Data::DesignData> selected = config->SelectedDesign();
        UI_TenantBlueprintSelectionItem* toPreview = nullptr;
        for (const auto& design : config->Designs) {
            auto item = std::make_unique<UI_TenantBlueprintSelectionItem>();
            item->Init(design);
            connections_.push_back(item->Clicked.Add(
                [this](UI_TenantBlueprintSelectionItem& chosen, std::shared_ptr<Data::DesignData>) { Preview(chosen); }));
            // Compares object identity, not ids. The pointer stays valid while the list grows,
            // since items holds unique_ptrs.
            if (design == selected) toPreview = item.get();
            items.push_back(std::move(item));
        }
        if (!toPreview && !items.empty()) toPreview = items.front().get();
        // Must wait until the loop is done: Preview replaces config->Designs, the very list the
        // loop walks.
        if (toPreview) Preview(*toPreview);
        // Preview returns without invoking Changed when the entry has no design; this call shows
        // the entries in that case too.
        Changed.Invoke();
        return;
    }
    // Handed over before the event, so that its handlers find the design already set.
    if (CentralManager* manager = CentralManager::Instance()) manager->SetSelectedDesign(config->SelectedDesign());
    GEM::Raise(Velto::BlueprintSelectedEvent{});
}

void TenantBlueprintSelectionScreen::Preview(UI_TenantBlueprintSelectionItem& item) {
    if (!subArea_ || !subArea_->ConfigurationData || !item.DesignData) return;
    item.SetSelected(true);
    if (ProductController* controller = ProductController::Instance()) controller->RemoveAllProducts();
    auto& config = *subArea_->ConfigurationData;
    // The configuration keeps only the previewed design. The other designs live on through the
    // DesignData of their entries, so they can still be previewed later.
    config.Designs = {item.DesignData};
    config.SetSelectedDesign(item.DesignData);
    if (CentralManager* manager = CentralManager::Instance()) manager->SetSelectedDesign(item.DesignData);
    // Keeps at most one entry selected, which Chosen relies on when it returns the first selected
    // one.
    for (auto& other : items)
        if (other.get() != &item) other->SetSelected(false);
    // Cleared before the build starts: if the ready signal came during BuildSubArea, clearing
    // afterwards would leave OK blocked.
    okInteractable = false;
    if (SubAreaBuilder* builder = SubAreaBuilder::Instance()) builder->BuildSubArea(subArea_);
    Changed.Invoke();
}

void TenantBlueprintSelectionScreen::ChooseEntry(size_t index) {
    // Goes through the entry's Clicked signal, which leads to Preview; an index past the end is
    // ignored.
    if (index < items.size()) items[index]->Click();
}

UI_TenantBlueprintSelectionItem* TenantBlueprintSelectionScreen::Chosen() const {
    for (const auto& i : items)
        if (i->selectedImg) return i.get();
    return nullptr;
}

void TenantBlueprintSelectionScreen::OkClicked() {
    if (!okInteractable) return;
    UI_TenantBlueprintSelectionItem* chosen = Chosen();
    if (chosen && chosen->DesignData) {
        const std::optional<std::string>& id = chosen->DesignData->ID;
        // Records a change only if the design differs from the earlier one: "A" before and "A" now
        // adds nothing, "A" before and "B" now does. A missing id on either side counts as a
        // change.
        if (!selectedIdBefore_ || !id || *id != *selectedIdBefore_) ArvoTools::ChangeManager::Instance().AddChange(&kDesignChange);
    }
    GEM::Raise(Velto::BlueprintSelectedEvent{});
}

void TenantBlueprintSelectionScreen::CancelClicked() { GEM::Raise(Velto::TenantLoggedInEvent{}); }

}  // namespace Velto::UI
