/*
 * Builds the planner's list of choices for residents and carries edits in it back to the room's
 * variation data. Show makes a card per variation group and Init fills it with choice rows. A row
 * changes its shared VariationData directly, so toggles, prices and "Kies" act on the same objects
 * the room uses, and RoomChanged then records the edit. Selection travels upwards by signal: a row
 * tells its group, which unmarks the previous row and changes the room's products, while a group
 * tells the screen, which keeps one card open at a time. Rows and cards have to be built before
 * Init, because Init fills the widgets that Build made.
 */
#include "planner/PlannerVariationSelection.h"

#include <algorithm>

#include "catalogue/ProductCatalogue.h"
#include "core/ChangeManager.h"
#include "core/Formatter.h"
#include "planner/PlannerInput.h"
#include "planner/PlannerLook.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Texture.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ScrollRect.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "ui/Messenger.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;
namespace L = Velto::Planner::Look;
using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;
using ArvoTools::GlobalEvents::Subscription;

std::shared_ptr<Platform::Texture> VariationPicture(Data::VariationData& variation) {
    // Without a sub-product there is nothing to look up, so the result is the variation's own
    // picture, which may be null.
    if (variation.SubProductID.empty()) return variation.Picture;
    auto record = ProductCatalogue::Instance().FindProductMetaDataByID(variation.SubProductID);
    // The lookup comes before the variation's own picture is considered, so an unknown sub-product
    // gives no picture even when variation.Picture is set.
    if (!record) {
        if (Messenger* m = Messenger::Instance())
            m->AddMessage("Foutmelding ", "Kan product met " + variation.SubProductID + " niet vinden", {}, "OK");
        return nullptr;
    }
    // The catalogue picture is stored in the variation, so a later call finds it there. An own
    // picture is not overwritten.
    if (!variation.Picture && record->HasPicture()) variation.Picture = record->Picture();
    return variation.Picture;
}

// Writes the configuration back first, so it is up to date by the time the change is registered.
// Without a controller or a write-back function the change still counts.
void RoomChanged(const void* what) {
    if (ProductController* c = ProductController::Instance())
        if (c->writeBackConfiguration) c->writeBackConfiguration();
    ArvoTools::ChangeManager::Instance().AddChange(what);
}

// ---- Variation item ----

UI_VariationItem& UI_VariationItem::Build(Platform::SceneObject& parent, float width) {
    Image& row = Build::Panel(parent, "VariationItem", {0, 1}, {0, 0}, {width, kHeight}, Style::Surface, 18);
    auto& item = row.Object().AddComponent<UI_VariationItem>();
    item.highlight = &row;
    Image& box = L::PanelAt(row.Object(), "TglEnabled", {12, 12}, {56, 56}, Style::Secondary, 14);
    auto& toggle = box.Object().AddComponent<Toggle>();
    // The box gets its colour from Init, Select and OnToggleChanged, so the toggle is given no
    // graphic of its own to tint.
    toggle.targetGraphic = nullptr;
    item.tglEnabled = &toggle;
    L::TextAt(box.Object(), "Check", "\xE2\x9C\x93", 40, {0, 0}, {56, 56}, TextAnchor::MiddleCenter, Style::Surface);
    item.icon = &L::PanelAt(row.Object(), "Icon", {84, 8}, {64, 64}, L::Placeholder, 12);
    item.icon->raycastTarget = false;
    const float priceW = 200, selectW = 130;
    // The name takes what the fixed columns leave. In a row 800 wide that is 800 - 162 - 200 - 130
    // - 40 = 268, so it ends at 430; the price field starts at 446 and the button at 658.
    item.txtName = &L::TextAt(row.Object(), "Name", "", 30, {162, 0}, {width - 162 - priceW - selectW - 40, kHeight});
    item.txtName->bestFit = true;
    item.txtName->resizeTextMinSize = 18;
    item.txtName->resizeTextMaxSize = 30;
    item.txtName->wrap = false;
    InputField& field = Build::Field(row.Object(), "PriceField", "0", {0, 1}, {0, 0}, {priceW, 64});
    if (auto* rt = field.Object().GetComponent<RectTransform>()) {
        rt->pivot = {0, 1};
        rt->anchoredPosition = {width - priceW - selectW - 24, -8};
    }
    field.contentType = ContentType::DecimalNumber;
    item.priceField = &field;
    item.btnSelect = &L::ButtonAt(row.Object(), "BtnSelect", "Kies", {width - selectW - 12, 8}, {selectW, 64},
                                  Style::Primary, Style::Surface, 28);
    // The three callbacks hold a bare pointer to the item. That works because OnDestroy clears
    // connections_, which cuts them off before the item is gone.
    UI_VariationItem* self = &item;
    item.connections_.push_back(toggle.onValueChanged.Add([self](bool on) { self->OnToggleChanged(on); }));
    item.connections_.push_back(field.onEndEdit.Add([self](const std::string& t) { self->OnPriceEdited(t); }));
    item.connections_.push_back(item.btnSelect->onClick.Add([self] { self->Select(); }));
    return item;
}

// Fills the row from the variation without triggering its own handlers. A null variation leaves
// the row as Build made it, and the other methods check for that case.
void UI_VariationItem::Init(VariationPtr variation, bool isSelected) {
    Variation = std::move(variation);
    if (!Variation) return;
    Object().SetName(Variation->Name);
    if (txtName) txtName->text = Variation->Name;
    ShowPrice();
    if (tglEnabled) {
        // Set without notifying, because OnToggleChanged would raise the event and, for an enabled
        // choice, open the price dialog while the list is still being filled.
        tglEnabled->SetIsOnWithoutNotify(Variation->IsEnabled);
        tglEnabled->interactable = true;
        if (auto* box = tglEnabled->Object().GetComponent<Image>())
            box->color = Variation->IsEnabled ? Style::Primary : Style::Secondary;
    }
    if (btnSelect) btnSelect->interactable = Variation->IsEnabled;
    if (icon) {
        auto picture = VariationPicture(*Variation);
        icon->sprite = picture;
        icon->color = picture ? Style::Surface : L::Placeholder;
    }
    // Select raises OnSelected, which in a group changes the room's products. The group's Init
    // therefore passes false and marks the current row itself.
    if (isSelected) Select();
    else Deselect();
}

void UI_VariationItem::ShowPrice() {
    if (priceField && Variation)
        priceField->SetTextWithoutNotify(ArvoTools::Util::Formatter::ToDutchCurrencyString(Variation->AppPrice));
}

// Makes this the current choice. That also enables it for residents and locks its toggle, so the
// current choice cannot be switched off until Deselect unlocks it. OnSelected comes last, so the
// group's handler sees the row in its final state.
void UI_VariationItem::Select() {
    if (!Variation) return;
    if (tglEnabled) {
        tglEnabled->SetIsOnWithoutNotify(true);
        tglEnabled->interactable = false;
        if (auto* box = tglEnabled->Object().GetComponent<Image>()) box->color = Style::Primary;
    }
    Variation->IsEnabled = true;
    selected_ = true;
    if (highlight) highlight->color = L::AccentSoft;
    if (btnSelect) btnSelect->Object().SetActive(false);
    OnSelected.Invoke(this);
}

// Undoes the marking and the lock but leaves Variation->IsEnabled alone: a choice that stops being
// current stays available to residents. No signal is raised, so the group can call this while it
// handles another row's selection.
void UI_VariationItem::Deselect() {
    selected_ = false;
    if (tglEnabled) tglEnabled->interactable = true;
    if (highlight) highlight->color = Style::Surface;
    if (btnSelect) btnSelect->Object().SetActive(true);
}

// Handles a toggle moved by the planner. Off takes effect at once and keeps AppPrice; on waits for
// a price, and the variation is not enabled until that price is accepted.
void UI_VariationItem::OnToggleChanged(bool on) {
    if (!Variation) return;
    if (auto* box = tglEnabled ? tglEnabled->Object().GetComponent<Image>() : nullptr)
        box->color = on ? Style::Primary : Style::Secondary;
    VariationEnabledChangedEvent e;
    e.VariationName = Variation->Name;
    e.IsEnabled = on;
    // Listeners hear of the switch before a price is known. If the dialog is then cancelled, they
    // get a second event with IsEnabled false.
    GEM::Raise(e);
    if (!on) {
        Variation->IsEnabled = false;
        if (btnSelect) btnSelect->interactable = false;
        RoomChanged(Variation.get());
        return;
    }
    Messenger* m = Messenger::Instance();
    if (!m) return;
    // The dialog can outlive the row, since Show destroys and rebuilds the rows. The callback
    // therefore holds a Ref and gives up when the item is gone.
    Platform::Ref<UI_VariationItem> self = MakeRef<UI_VariationItem>();
    m->AddInput("Prijs", "Geef de prijs op voor dit product.", "0",
                [self](bool ok, std::string answer) {
                    UI_VariationItem* item = self.Get();
                    if (!item || !item->Variation) return;
                    // Stays empty both when the dialog is cancelled and when the text is refused,
                    // so the two cases share one way back. SetIsOn there does notify, which runs
                    // OnToggleChanged(false) and with it the normal steps for switching off.
                    std::optional<float> price;
                    if (ok) {
                        price = Planner::ParsePrice(answer, 0.0f);
                        if (!price) Planner::ReportRefused(Planner::RefusedPriceText(answer));
                    }
                    if (!price) {
                        // Cancelled or refused: the choice stays off (the toggle says so again).
                        if (item->tglEnabled) item->tglEnabled->SetIsOn(false);
                        return;
                    }
                    // The variation is changed from here on, after the price has passed, and the
                    // room is told once both the flag and the price are set.
                    item->Variation->IsEnabled = true;
                    item->Variation->AppPrice = *price;
                    if (item->btnSelect) item->btnSelect->interactable = true;
                    item->ShowPrice();
                    RoomChanged(item->Variation.get());
                },
                true);
}

void UI_VariationItem::OnPriceEdited(const std::string& text) {
    if (!Variation) return;
    // The field shows the resident's price (AppPrice), so an edit changes that price.
    auto price = Planner::ParsePrice(text);
    if (!price) {
        // The variation still holds the old price, so ShowPrice puts that back over the refused
        // text.
        Planner::ReportRefused(Planner::RefusedPriceText(text));
        ShowPrice();
        return;
    }
    Variation->AppPrice = *price;
    // Rewrites the typed text in the Dutch currency notation the other rows use.
    ShowPrice();
    RoomChanged(Variation.get());
}

void UI_VariationItem::OnDestroy() { connections_.clear(); }

// ---- Group item ----

UI_VariationGroupItem& UI_VariationGroupItem::Build(Platform::SceneObject& parent, float width) {
    Image& card = Build::Panel(parent, "VariationGroupItem", {0, 1}, {0, 0}, {width, 120}, Style::FieldBack, 24);
    auto& item = card.Object().AddComponent<UI_VariationGroupItem>();
    item.width_ = width;
    item.highlight = &card;
    Button& header = L::ButtonAt(card.Object(), "BtnSelect", "", {0, 0}, {width, 120}, Style::FieldBack, Style::Ink);
    // The header lies over the whole collapsed card to catch the tap. It is left transparent so
    // that the card's own colour, which SetExpanded changes, shows through.
    header.targetGraphic = nullptr;
    if (auto* img = header.Object().GetComponent<Image>()) img->color = Platform::Color(0, 0, 0, 0);
    item.btnSelect = &header;
    item.txtName = &L::TextAt(header.Object(), "Name", "", 36, {28, 0}, {width - 120, 120});
    L::TextAt(header.Object(), "Chevron", "\xE2\x96\xBE", 40, {width - 80, 0}, {60, 120}, TextAnchor::MiddleCenter,
              Style::MutedInk);
    RectTransform& list = Build::Node(card.Object(), "Items", {0, 1}, {0, 0}, {width - 24, 10});
    list.pivot = {0, 1};
    // Starts the list right under the 120-high header and 12 in from the left; the width of width
    // - 24 leaves the same 12 on the right.
    list.anchoredPosition = {12, -120};
    auto& layout = list.Object().AddComponent<VerticalLayoutGroup>();
    // Height() counts with the same spacing, so the two have to stay equal or an open card no
    // longer fits its rows.
    layout.spacing = item.spacing;
    layout.fitContent = true;
    item.rootItems = &list;
    UI_VariationGroupItem* self = &item;
    item.connections_.push_back(header.onClick.Add([self] { self->ToggleExpanded(); }));
    return item;
}

// Builds the rows in one pass and fills them in a second. Both passes skip null variations, which
// keeps items[i] in step with the i-th usable variation.
void UI_VariationGroupItem::Init(VariationGroupPtr group) {
    VariationGroup = std::move(group);
    if (!VariationGroup) return;
    Object().SetName(VariationGroup->Name);
    if (txtName) txtName->text = VariationGroup->Name;
    if (btnSelect) btnSelect->Object().SetName("Group " + VariationGroup->Name);
    auto current = VariationGroup->CurrentVariation();
    for (const auto& v : VariationGroup->Variations) {
        if (!v || !rootItems) continue;
        UI_VariationItem& item = UI_VariationItem::Build(rootItems->Object(), width_ - 24);
        connections_.push_back(item.OnSelected.Add([this](UI_VariationItem* i) { OnItemSelected(i); }));
        items.push_back(&item);
    }
    // Marked after all exist, so the first selection finds nothing to deselect.
    size_t i = 0;
    for (const auto& v : VariationGroup->Variations) {
        if (!v || i >= items.size()) continue;
        UI_VariationItem* item = items[i++];
        // Matched by name rather than by pointer, so names within a group have to differ for a
        // single row to be marked.
        const bool isCurrent = current && v->Name == current->Name;
        item->Init(v, false);
        if (item->tglEnabled) item->tglEnabled->Object().SetName("Tgl " + VariationGroup->Name + "/" + v->Name);
        if (isCurrent) {
            // Remembered so that the first "Kies" on another row finds this one to deselect, which
            // unlocks its toggle and brings its button back.
            selected = item;
            item->Variation->IsEnabled = true;  // the current choice is always one a resident has
            // Shown as chosen without asking the room to change.
            if (item->tglEnabled) {
                item->tglEnabled->SetIsOnWithoutNotify(item->Variation->IsEnabled);
                item->tglEnabled->interactable = false;
            }
            if (item->highlight) item->highlight->color = L::AccentSoft;
            if (item->btnSelect) item->btnSelect->Object().SetActive(false);
        }
    }
    SetExpanded(false);
}

// A collapsed or empty card is just its header. An open one adds its rows, the gaps between them
// and 12 below: three rows give 120 + (88 * 3 - 8) + 12 = 388.
float UI_VariationGroupItem::Height() const {
    if (!isSelected || items.empty()) return initHeight;
    return initHeight + ((heightPerItem + spacing) * static_cast<float>(items.size()) - spacing) + 12;
}

// Sets isSelected first because Height() reads it. The card's size has to follow, since the outer
// list stacks cards by their height. It raises no signal, so the screen can collapse a card
// without being called back.
void UI_VariationGroupItem::SetExpanded(bool expanded) {
    isSelected = expanded;
    if (rootItems) rootItems->Object().SetActive(expanded);
    if (highlight) highlight->color = expanded ? L::AccentSoft : Style::FieldBack;
    if (auto* rt = Object().GetComponent<RectTransform>()) rt->sizeDelta.y = Height();
}

void UI_VariationGroupItem::ToggleExpanded() {
    SetExpanded(!isSelected);
    OnSelected.Invoke(this, isSelected);
}

// Called through a row's OnSelected, after that row has marked itself. Choosing the same row again
// skips the Deselect, so it keeps its mark.
void UI_VariationGroupItem::OnItemSelected(UI_VariationItem* item) {
    if (selected && selected != item) selected->Deselect();
    selected = item;
    if (!VariationGroup || !item || !item->Variation) return;
    RoomChanged(item->Variation.get());
    // The room's choice changes for every product of the group; no placed product asked.
    const ProductUniqueID origin(item->Variation->SubProductID, Platform::Vector3(0.0f));
    Velto::Product::ChangeVariation(*VariationGroup, *item->Variation, origin);
}

void UI_VariationGroupItem::OnDestroy() { connections_.clear(); }

// ---- The list ----

PlannerVariationSelection& PlannerVariationSelection::Build(Platform::SceneObject& layer) {
    const bool wide = L::Wide();
    const Vector2 canvas = L::CanvasSize(layer);
    auto& screen = layer.AddComponent<PlannerVariationSelection>();
    // The wide panel leaves 900 units free beside it, within limits: a canvas of 1700 gives 800,
    // one of 1500 is raised to 720 and one of 1920 is held at 1000.
    const float w = wide ? std::clamp(canvas.x - 900.0f, 720.0f, 1000.0f) : canvas.x - 48;
    const float h = wide ? canvas.y - 2 * L::Margin : canvas.y * 0.62f;
    Image& panel = Build::Panel(layer, "VariationSelection", wide ? Vector2{1, 0} : Vector2{0.5f, 0}, {0, 0}, {w, h},
                                Style::Surface, Style::Radius);
    panel.Rect()->pivot = wide ? Vector2{1, 0} : Vector2{0.5f, 0};
    panel.Rect()->anchoredPosition = wide ? Vector2{-L::Margin, L::Margin} : Vector2{0, 24};
    screen.panel = &panel.Object();
    // Kept for Show, which makes the group cards this wide so that they fill the viewport.
    screen.width_ = w - 2 * L::Margin;
    L::TextAt(panel.Object(), "Title", "Keuzes voor bewoners", 44, {L::Margin, 24}, {w - 2 * L::Margin, 64});
    L::TextAt(panel.Object(), "Hint", "Zet een keuze aan en geef de prijs; Kies maakt haar de huidige.", 26,
              {L::Margin, 88}, {w - 2 * L::Margin, 40}, TextAnchor::MiddleLeft, Style::MutedInk);
    Image& viewport = L::PanelAt(panel.Object(), "Viewport", {L::Margin, 140}, {w - 2 * L::Margin, h - 140 - L::Margin},
                                 Style::Surface, 0);
    viewport.Object().AddComponent<RectMask>();
    auto& scroll = viewport.Object().AddComponent<ScrollRect>();
    RectTransform& content = Build::Node(viewport.Object(), "Groups", {0, 1}, {0, 0}, {w - 2 * L::Margin, 10});
    content.pivot = {0, 1};
    auto& layout = content.Object().AddComponent<VerticalLayoutGroup>();
    layout.spacing = 16;
    // The content grows with its cards, which gives the scroll view its range when a group is
    // opened.
    layout.fitContent = true;
    scroll.content = &content;
    screen.rootItems = &content;
    screen.panel->SetActive(false);
    return screen;
}

// The rows come from the groups present when Show ran, so choosing another sub-area closes the
// list. The next Show builds it afresh.
void PlannerVariationSelection::Start() {
    subscriptions_.push_back(Subscription::To<SubAreaSelectedEvent>([this](SubAreaSelectedEvent&) { Hide(); }));
}

void PlannerVariationSelection::OnDestroy() {
    subscriptions_.clear();
    connections_.clear();
}

// Rebuilds the list from the room each time, with all groups collapsed. Old connections go before
// the cards they belong to.
void PlannerVariationSelection::Show() {
    shown_ = true;
    if (panel) panel->SetActive(true);
    connections_.clear();
    for (UI_VariationGroupItem* item : items) {
        // Hidden first, so an old card is out of view whatever moment the engine removes it.
        item->Object().SetActive(false);
        Object().GetEngine().Destroy(item->Object());
    }
    items.clear();
    selected = nullptr;
    ProductController* controller = ProductController::Instance();
    if (!controller || !rootItems) return;
    for (const auto& group : controller->GetAllVariationGroups(nullptr, true)) {
        // A group with a single variation leaves nothing to choose.
        if (!group || group->Variations.size() <= 1) continue;
        UI_VariationGroupItem& item = UI_VariationGroupItem::Build(rootItems->Object(), width_);
        item.Init(group);
        connections_.push_back(item.OnSelected.Add([this](UI_VariationGroupItem* i, bool e) { OnGroupSelected(i, e); }));
        items.push_back(&item);
    }
}

void PlannerVariationSelection::Hide() {
    shown_ = false;
    if (panel) panel->SetActive(false);
}

// Keeps one group open. With A open, a tap on B collapses A and selects B; a second tap on B
// leaves nothing selected. SetExpanded does not signal, so collapsing A does not come back here.
void PlannerVariationSelection::OnGroupSelected(UI_VariationGroupItem* item, bool expanded) {
    if (expanded && selected && selected != item) selected->SetExpanded(false);
    selected = expanded ? item : (selected == item ? nullptr : selected);
}

}  // namespace Velto::UI
