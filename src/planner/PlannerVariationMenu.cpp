/*
 * Shows one product close up in front of the camera, with a card to change its variations, its
 * size and its allowed replacements. An event opens it: Show saves the product's place, layers and
 * parent, moves it to the camera and lets Layout fill the list. Clicks travel upwards, from tile
 * to group row to menu, while a replacement row talks to the ProductController itself after its
 * dialogs. Hide sends the product back and raises the exit event. Variations and replacements are
 * stored under an ID made from the saved world position, because the product itself has moved by
 * then.
 */
#include "planner/PlannerVariationMenu.h"

#include <algorithm>
#include <cmath>

#include "catalogue/ProductCatalogue.h"
#include "core/Formatter.h"
#include "core/Layers.h"
#include "input/ObjectSwipeRotator.h"
#include "planner/PlannerInput.h"
#include "planner/PlannerLook.h"
#include "planner/PlannerVariationSelection.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Texture.h"
#include "platform/render/Camera.h"
#include "platform/render/Tween.h"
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
using Platform::Vector3;
namespace L = Velto::Planner::Look;
using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;
using ArvoTools::GlobalEvents::Subscription;
using ProductOption = Data::ProductOptionsData::ProductOption;

namespace {

// Puts an object and its descendants on one layer. With a list given, the old layer is noted
// before it is overwritten, so that Hide can restore objects that had different layers. The list
// holds Refs, as a child may be gone by then.
void SetLayerRecursively(Platform::Transform& t, int layer,
                         std::vector<std::pair<Platform::Ref<Platform::SceneObject>, int>>* saved = nullptr) {
    if (saved) saved->emplace_back(t.Object().MakeRef(), t.Object().Layer());
    t.Object().SetLayer(layer);
    for (size_t i = 0; i < t.ChildCount(); ++i) SetLayerRecursively(*t.GetChild(i), layer, saved);
}

// Width of a variation tile. The tile is 50 higher than wide, to leave room for the name under the
// picture.
constexpr float kVariationTile = 150;

}  // namespace

std::string GroupedMillimetres(float mm) {
    if (!std::isfinite(mm) || mm < 0) mm = 0;
    std::string digits = std::to_string(static_cast<long long>(std::lround(mm)));
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in where a multiple of three digits is left. For "1200", i = 1 leaves 3
        // digits, so it becomes "1.200"; i > 0 prevents a dot in front of "600".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

// ---- Selection item ----

UI_VariationSelectionItem& UI_VariationSelectionItem::Build(Platform::SceneObject& parent) {
    Image& frame = Build::Panel(parent, "VariationSelectionItem", {0, 1}, {0, 0}, {kVariationTile, kVariationTile + 50},
                                Style::Secondary, 22);
    auto& item = frame.Object().AddComponent<UI_VariationSelectionItem>();
    item.highlight = &frame;
    // The inner panel is 10 smaller than the frame and centred, so 5 of the frame shows on each
    // side as the coloured border that Select and Deselect change.
    Image& inner = Build::Panel(frame.Object(), "Inner", {0.5f, 0.5f}, {0, 0}, {kVariationTile - 10, kVariationTile + 40},
                                Style::Surface, 18);
    // The button is on the frame, so the panel and the icon on top of it must let clicks through.
    inner.raycastTarget = false;
    item.icon = &L::PanelAt(inner.Object(), "Icon", {10, 10}, {kVariationTile - 30, kVariationTile - 40}, L::Placeholder, 14);
    item.icon->raycastTarget = false;
    item.txtName = &L::TextAt(inner.Object(), "Name", "", 24, {6, kVariationTile - 24}, {kVariationTile - 22, 56},
                              TextAnchor::MiddleCenter);
    item.txtName->bestFit = true;
    item.txtName->resizeTextMinSize = 14;
    item.txtName->resizeTextMaxSize = 24;
    auto& button = frame.Object().AddComponent<Button>();
    // Without a target graphic the button does no tinting of its own, which leaves the frame's
    // colour to Select and Deselect.
    button.targetGraphic = nullptr;
    item.btnSelect = &button;
    UI_VariationSelectionItem* self = &item;
    // The handler holds a plain pointer to the item, so OnDestroy has to disconnect it.
    item.click_ = button.onClick.Add([self] {
        if (!self->IsSelected) self->Select();
    });
    return item;
}

// Fills the tile from its variation. Index is the place in the group's list and is what the row
// reports later, so it must match that order. A null variation is stored, but leaves the tile
// empty.
void UI_VariationSelectionItem::Init(VariationPtr variation, int index) {
    Variation = std::move(variation);
    Index = index;
    if (!Variation) return;
    Object().SetName(Variation->Name);
    if (txtName) txtName->text = Variation->Name;
    if (icon) {
        auto picture = VariationPicture(*Variation);
        icon->sprite = picture;
        icon->color = picture ? Style::Surface : L::Placeholder;
        // The null variation keeps the placeholder colour even when it has a picture.
        if (Variation->IsNullVariation()) icon->color = L::Placeholder;
    }
}

// Marks the tile and tells the row, which then deselects the former tile. The button is switched
// off so that the chosen tile cannot be clicked again. As this raises OnSelected, it stands for a
// choice by the user; Init sets the first state without it.
void UI_VariationSelectionItem::Select() {
    IsSelected = true;
    if (btnSelect) btnSelect->interactable = false;
    if (highlight) highlight->color = Style::Primary;
    OnSelected.Invoke(this);
}

// Also gives a new tile its starting look. A missing or disabled variation becomes unclickable
// with the danger colour; an enabled one can be chosen again. No event is raised.
void UI_VariationSelectionItem::Deselect() {
    IsSelected = false;
    const bool enabled = Variation && Variation->IsEnabled;
    if (btnSelect) btnSelect->interactable = enabled;
    if (highlight) highlight->color = enabled ? Style::Secondary : L::Danger;
}

void UI_VariationSelectionItem::OnDestroy() { click_.Disconnect(); }

// ---- Group selection row ----

UI_VariationGroupSelectionItem& UI_VariationGroupSelectionItem::Build(Platform::SceneObject& parent, float width) {
    Image& card = Build::Panel(parent, "VariationGroupSelectionItem", {0, 1}, {0, 0}, {width, 100}, Style::FieldBack, 24);
    auto& row = card.Object().AddComponent<UI_VariationGroupSelectionItem>();
    row.width_ = width;
    Button& header = L::ButtonAt(card.Object(), "BtnSelect", "", {0, 0}, {width, 90}, Style::FieldBack, Style::Ink);
    header.targetGraphic = nullptr;
    // The header is a see-through click area of 90 high over the card, so the card's own colour
    // shows.
    if (auto* img = header.Object().GetComponent<Image>()) img->color = Platform::Color(0, 0, 0, 0);
    row.btnSelect = &header;
    row.txtName = &L::TextAt(header.Object(), "Name", "", 34, {24, 0}, {width - 48, 90});
    RectTransform& list = Build::Node(card.Object(), "Items", {0, 1}, {0, 0}, {width - 24, kVariationTile + 50});
    list.pivot = {0, 1};
    // The tiles start right under the header of 90, with 12 free at the left and, as the list is
    // 24 narrower than the card, 12 at the right.
    list.anchoredPosition = {12, -90};
    auto& grid = list.Object().AddComponent<GridLayoutGroup>();
    grid.cellSize = {kVariationTile, kVariationTile + 50};
    grid.cellSpacing = {12, 12};
    grid.fitContent = true;
    row.rootItems = &list;
    UI_VariationGroupSelectionItem* self = &row;
    // A click on the header folds the row open or shut by flipping isSelected, which here means
    // expanded and not chosen.
    row.connections_.push_back(header.onClick.Add([self] { self->SetExpanded(!self->isSelected); }));
    return row;
}

// Builds a tile for each variation of the group and marks the current one. Tiles are added to the
// list without clearing it, so call this once per row. A null group leaves the row empty.
void UI_VariationGroupSelectionItem::Init(VariationGroupPtr group, int index) {
    VariationGroup = std::move(group);
    Index = index;
    if (!VariationGroup || !rootItems) return;
    Object().SetName(VariationGroup->Name);
    if (txtName) txtName->text = VariationGroup->Name;
    const int current = VariationGroup->CurrentVariationIndex();
    for (size_t i = 0; i < VariationGroup->Variations.size(); ++i) {
        UI_VariationSelectionItem& item = UI_VariationSelectionItem::Build(rootItems->Object());
        item.Init(VariationGroup->Variations[i], static_cast<int>(i));
        const bool enabled = item.Variation && item.Variation->IsEnabled;
        // A disabled variation gets no listener, unless it is the one in use now.
        if (enabled || static_cast<int>(i) == current)
            connections_.push_back(item.OnSelected.Add([this](UI_VariationSelectionItem* it) { OnItemSelected(it); }));
        item.Deselect();
        items.push_back(&item);
    }
    // The current tile is marked by hand, because Select would raise OnSelected as if the user had
    // just chosen it. An index outside the list leaves the row with no selected tile.
    if (current >= 0 && current < static_cast<int>(items.size())) {
        selected = items[current];
        selected->IsSelected = true;
        if (selected->btnSelect) selected->btnSelect->interactable = false;
        if (selected->highlight) selected->highlight->color = Style::Primary;
    }
    SetExpanded(true);
}

// Shows or hides the tiles and gives the card the height to match, from which the vertical list
// places the rows below. It counts the items, so Init calls it after the tiles are made.
void UI_VariationGroupSelectionItem::SetExpanded(bool expanded) {
    isSelected = expanded;
    if (rootItems) rootItems->Object().SetActive(expanded);
    // The last tile in a line needs no gap after it, hence the + 12. A width of 900 gives 888 /
    // 162, so 5 tiles a line. At least 1 keeps the division below valid on a very narrow card.
    const int perRow = std::max(1, static_cast<int>((width_ - 24 + 12) / (kVariationTile + 12)));
    // Rounds up: 7 tiles at 5 a line give (7 + 4) / 5 = 2 lines. The open height is then 90 + 2 *
    // 212 + 12 = 526.
    const int rows = (static_cast<int>(items.size()) + perRow - 1) / perRow;
    const float h = expanded ? 90 + rows * (kVariationTile + 50 + 12) + 12 : 90;
    if (auto* rt = Object().GetComponent<RectTransform>()) rt->sizeDelta.y = h;
}

// Keeps one tile selected per row: the former one is released before the new one is remembered.
// The check against the same item matters, as Deselect would otherwise undo the mark just set. The
// menu gets the index and applies the change.
void UI_VariationGroupSelectionItem::OnItemSelected(UI_VariationSelectionItem* item) {
    if (selected && selected != item) selected->Deselect();
    selected = item;
    if (item) OnSelected.Invoke(this, item->Index);
}

void UI_VariationGroupSelectionItem::OnDestroy() { connections_.clear(); }

// ---- Replacement row ----

ReplacementListItem& ReplacementListItem::Build(Platform::SceneObject& parent, float width) {
    Image& row = Build::Panel(parent, "ReplacementListItem", {0, 1}, {0, 0}, {width, 110}, Style::FieldBack, 22);
    auto& item = row.Object().AddComponent<ReplacementListItem>();
    item.icon = &L::PanelAt(row.Object(), "Icon", {14, 12}, {86, 86}, L::Placeholder, 14);
    item.icon->raycastTarget = false;
    // The columns are measured from the right edge, so the name takes what is left: it ends at
    // width - 420, the price runs from width - 410 to width - 230, then come the check box and the
    // button.
    item.txtName = &L::TextAt(row.Object(), "Name", "", 32, {116, 0}, {width - 116 - 420, 110});
    item.txtName->bestFit = true;
    item.txtName->resizeTextMinSize = 18;
    item.txtName->resizeTextMaxSize = 32;
    item.txtName->wrap = false;
    item.txtPrice = &L::TextAt(row.Object(), "Price", "", 30, {width - 410, 0}, {180, 110}, TextAnchor::MiddleRight,
                               Style::MutedInk);
    Image& box = L::PanelAt(row.Object(), "TglActive", {width - 210, 27}, {56, 56}, Style::Secondary, 14);
    L::TextAt(box.Object(), "Check", "\xE2\x9C\x93", 40, {0, 0}, {56, 56}, TextAnchor::MiddleCenter, Style::Surface);
    auto& toggle = box.Object().AddComponent<Toggle>();
    toggle.targetGraphic = nullptr;
    toggle.interactable = false;  // the activate button decides
    item.tglActive = &toggle;
    item.btnActivate = &L::ButtonAt(row.Object(), "BtnActivate", "Aan", {width - 140, 20}, {126, 70}, Style::Primary,
                                    Style::Surface, 28);
    ReplacementListItem* self = &item;
    // The row itself is captured as a plain pointer; OnDestroy clears the connection before it can
    // dangle.
    item.connections_.push_back(item.btnActivate->onClick.Add([self] { self->Activate(); }));
    return item;
}

// Prepares the row for one candidate. A null record stands for the choice "Geen". The position
// must be the product's place in the room and not its present one in front of the camera, because
// it is part of the key under which the replacement is stored.
void ReplacementListItem::Init(Velto::Product& p_product, const Vector3& p_position,
                               std::shared_ptr<Data::ProductData> record, bool isActive, float extraPrice) {
    product = p_product.MakeRef<Velto::Product>();
    position = p_position;
    replacementData = std::move(record);
    ExtraPrice = extraPrice;
    const std::string name = replacementData ? replacementData->Name : std::string("Geen");
    Object().SetName("Vervanging " + name);
    if (btnActivate) btnActivate->Object().SetName("BtnActivate " + name);
    if (txtName) txtName->text = name;
    if (icon) {
        auto picture = replacementData && replacementData->HasPicture() ? replacementData->Picture() : nullptr;
        icon->sprite = picture;
        icon->color = picture ? Style::Surface : L::Placeholder;
    }
    SetIsActive(isActive);
}

void ReplacementListItem::ShowPrice() {
    if (txtPrice) {
        txtPrice->text = ArvoTools::Util::Formatter::ToDutchCurrencyString(ExtraPrice);
        txtPrice->color = isActive_ ? Style::Primary : Style::MutedInk;
    }
}

// Changes only what the row shows; adding or removing the option at the ProductController is left
// to Register and Activate. The toggle is set without notifying, and the button names the opposite
// action: "Uit" while the option is on.
void ReplacementListItem::SetIsActive(bool active) {
    isActive_ = active;
    if (tglActive) {
        tglActive->SetIsOnWithoutNotify(active);
        if (auto* box = tglActive->Object().GetComponent<Image>()) box->color = active ? Style::Primary : Style::Secondary;
    }
    if (btnActivate && btnActivate->Label()) btnActivate->Label()->text = active ? "Uit" : "Aan";
    if (auto* back = Object().GetComponent<Image>()) back->color = active ? L::AccentSoft : Style::FieldBack;
    ShowPrice();
}

// Switches the option. Off works at once. On first asks a price and, for scalable products, the
// sizes; the row does not turn active until Register, so a cancelled price or a refused answer
// leaves the option off.
void ReplacementListItem::Activate() {
    Velto::Product* inspected = product.Get();
    if (!inspected) return;
    if (isActive_) {
        // Off means off for the residents too: the option goes from the room's replacements.
        if (ProductController* c = ProductController::Instance())
            c->RemoveProductReplacement(MakeUniqueID(inspected, position), OptionID());
        // The price must be cleared before SetIsActive, which redraws it.
        ExtraPrice = 0;
        SetIsActive(false);
        RoomChanged(this);
        return;
    }
    Messenger* m = Messenger::Instance();
    if (!m) return;
    // The dialog can outlive the row, since Layout destroys the rows when the list is rebuilt. The
    // answer therefore goes through a Ref that is checked first.
    Platform::Ref<ReplacementListItem> self = MakeRef<ReplacementListItem>();
    m->AddInput("Prijs", "Geef de extra prijs op voor dit vervangend product.", "Alternatieve prijs (optioneel)",
                [self](bool ok, std::string answer) {
                    ReplacementListItem* row = self.Get();
                    if (!row || !ok) return;
                    auto price = Planner::ParsePrice(answer, 0.0f);
                    if (!price) {
                        Planner::ReportRefused(Planner::RefusedPriceText(answer));
                        return;
                    }
                    row->AskSizes(ProductOption(row->OptionID(), *price));
                },
                true);
}

// Asks the sizes that the behaviour tags call for and then registers the option; without a
// scalable tag it registers straight away. For "Geen" there is no record, so the tags of the
// inspected product decide.
void ReplacementListItem::AskSizes(ProductOption option) {
    Velto::Product* inspected = product.Get();
    if (!inspected) return;
    const Data::ProductData* record = replacementData ? replacementData.get() : inspected->Data();
    const std::string tags = record ? record->BehaviorTags : std::string();
    const bool countertop = record && record->Category == "Countertop";
    Messenger* m = Messenger::Instance();
    Platform::Ref<ReplacementListItem> self = MakeRef<ReplacementListItem>();
    // Reads one size and reports a refused answer itself, so the callers just stop on an empty
    // result. The option is then not registered.
    auto width = [](const std::string& answer) -> std::optional<float> {
        auto mm = Planner::ParseSizeMm(answer, 600.0f);
        if (!mm) Planner::ReportRefused(Planner::RefusedSizeText(answer));
        return mm;
    };
    // This test must come before the one for "scalable", because "scalableX" contains that word
    // too. In the other order a product that scales in width alone would also be asked for a
    // height.
    if (tags.find("scalableX") != std::string::npos && m) {
        m->AddInput("Product breedte", " voer de breedte in, in mm ", "600",
                    [self, option, width, countertop](bool, std::string answer) mutable {
                        ReplacementListItem* row = self.Get();
                        auto w = width(answer);
                        if (!row || !w) return;
                        // A scale of 1 stands for 1000 mm, so a width of 1200 gives 1.2. Height
                        // stays 1; the depth factor depends on the category alone.
                        option.Scale = Vector3(*w / 1000.0f, 1.0f, countertop ? 0.5922f : 1.0f);
                        row->Register(option);
                    },
                    true);
        return;
    }
    if (tags.find("scalable") != std::string::npos && m) {
        m->AddInput("Product breedte", " voer de breedte in, in mm ", "600",
                    [self, option, width](bool, std::string answerW) mutable {
                        auto w = width(answerW);
                        if (!self.Get() || !w) return;
                        Messenger* m2 = Messenger::Instance();
                        if (!m2) return;
                        // The height is asked from within the answer to the width, so the second
                        // dialog follows an accepted width. The width travels along in the
                        // capture, and the Messenger is fetched again because time has passed.
                        m2->AddInput("Product hoogte", " voer de hoogte in, in mm ", "600",
                                     [self, option, width, w](bool, std::string answerH) mutable {
                                         ReplacementListItem* row = self.Get();
                                         auto h = width(answerH);
                                         if (!row || !h) return;
                                         // Whole millimetres, as the dialogs ask.
                                         option.Scale = Vector3(std::round(*w) / 1000.0f, std::round(*h) / 1000.0f, 1.0f);
                                         row->Register(option);
                                     },
                                     true);
                    },
                    true);
        return;
    }
    Register(option);
}

// The last step of switching on. The option is stored first, then the row follows, with the price
// set before SetIsActive draws it. RoomChanged comes after both, so listeners find the new state.
// If the product or the controller is gone, nothing changes.
void ReplacementListItem::Register(const ProductOption& option) {
    Velto::Product* inspected = product.Get();
    ProductController* c = ProductController::Instance();
    if (!inspected || !c) return;
    c->AddProductReplacement(MakeUniqueID(inspected, position), option);
    ExtraPrice = option.ExtraPrice;
    SetIsActive(true);
    RoomChanged(this);
}

void ReplacementListItem::OnDestroy() { connections_.clear(); }

// ---- The close-up ----

PlannerVariationMenu& PlannerVariationMenu::Build(Platform::SceneObject& layer) {
    const bool wide = L::Wide();
    const Vector2 canvas = L::CanvasSize(layer);
    auto& menu = layer.AddComponent<PlannerVariationMenu>();
    // Starts fully transparent; Show fades it in to 0.35 and Hide back to 0. It covers the whole
    // layer, so it must not catch clicks or swipes.
    Image& veil = Build::Panel(layer, "Blur", {0.5f, 0.5f}, {0, 0}, {0, 0}, Platform::Color(0.08f, 0.10f, 0.14f, 0.0f), 0);
    veil.Rect()->Stretch();
    veil.raycastTarget = false;
    menu.blur = &veil;
    // On a wide screen 900 stays free beside the card, within limits: a canvas of 1920 gives 1020,
    // cut to 1000, and one of 1600 gives 700, raised to 720. On a phone the card takes the full
    // width less 48 and 55% of the height.
    const float w = wide ? std::clamp(canvas.x - 900.0f, 720.0f, 1000.0f) : canvas.x - 48;
    const float h = wide ? canvas.y - 2 * L::Margin : canvas.y * 0.55f;
    Image& card = Build::Panel(layer, "VariationMenu", wide ? Vector2{1, 0} : Vector2{0.5f, 0}, {0, 0}, {w, h},
                               Style::Surface, Style::Radius);
    card.Rect()->pivot = wide ? Vector2{1, 0} : Vector2{0.5f, 0};
    card.Rect()->anchoredPosition = wide ? Vector2{-L::Margin, L::Margin} : Vector2{0, 24};
    menu.uiCanvas = &card.Object();
    const float m = L::Margin;
    menu.width_ = w - 2 * m;
    L::TextAt(card.Object(), "Title", "Product instellen", 44, {m, 24}, {w - 2 * m - 220, 64});
    menu.btnExit = &L::ButtonAt(card.Object(), "BtnExit", "Sluiten", {w - m - 200, 24}, {200, 72}, Style::Secondary,
                                Style::Ink, 30);

    // The size panel: width, height (only for products that scale both ways), OK and cancel.
    Image& size = L::PanelAt(card.Object(), "EditProperties", {m, 110}, {w - 2 * m, 130}, L::AccentSoft, 24);
    menu.editProperties = &size.Object();
    L::TextAt(size.Object(), "WidthCaption", "Breedte (mm)", 26, {20, 8}, {240, 36}, TextAnchor::MiddleLeft,
              Style::MutedInk);
    InputField& fw = Build::Field(size.Object(), "IfWidth", "600", {0, 1}, {0, 0}, {240, 72});
    if (auto* rt = fw.Object().GetComponent<RectTransform>()) {
        rt->pivot = {0, 1};
        // With the pivot at the top left this reads as 20 from the left and 46 down, just under
        // the caption, which ends at 44.
        rt->anchoredPosition = {20, -46};
    }
    fw.contentType = ContentType::DecimalNumber;
    menu.ifWidth = &fw;
    // Caption and field of the height share one box, so ShowEditProperties can hide them together.
    RectTransform& hbox = Build::Node(size.Object(), "HeightBox", {0, 1}, {0, 0}, {260, 130});
    hbox.pivot = {0, 1};
    hbox.anchoredPosition = {280, 0};
    menu.heightBox = &hbox.Object();
    L::TextAt(hbox.Object(), "HeightCaption", "Hoogte (mm)", 26, {0, 8}, {240, 36}, TextAnchor::MiddleLeft,
              Style::MutedInk);
    InputField& fh = Build::Field(hbox.Object(), "IfHeight", "600", {0, 1}, {0, 0}, {240, 72});
    if (auto* rt = fh.Object().GetComponent<RectTransform>()) {
        rt->pivot = {0, 1};
        rt->anchoredPosition = {0, -46};
    }
    fh.contentType = ContentType::DecimalNumber;
    menu.ifHeight = &fh;
    menu.btnEditOK = &L::ButtonAt(size.Object(), "BtnEditOK", "OK", {w - 2 * m - 340, 30}, {150, 72});
    menu.btnEditCancel = &L::ButtonAt(size.Object(), "BtnEditCancel", "Annuleren", {w - 2 * m - 180, 30}, {165, 72},
                                      Style::Secondary, Style::Ink, 28);

    // Groups, then replacements, in one scroll list.
    Image& viewport = L::PanelAt(card.Object(), "Viewport", {m, 256}, {w - 2 * m, h - 256 - m}, Style::Surface, 0);
    menu.viewport = viewport.Rect();
    viewport.Object().AddComponent<RectMask>();
    auto& scroll = viewport.Object().AddComponent<ScrollRect>();
    RectTransform& content = Build::Node(viewport.Object(), "Content", {0, 1}, {0, 0}, {w - 2 * m, 10});
    content.pivot = {0, 1};
    auto& layout = content.Object().AddComponent<VerticalLayoutGroup>();
    layout.spacing = 14;
    layout.fitContent = true;
    scroll.content = &content;
    // Both roots are the same content node. The order on screen therefore comes from Layout, which
    // makes the group rows before the replacements.
    menu.rootItems = &content;
    menu.replacementRoot = &content;
    auto& rotator = layer.AddComponent<ObjectSwipeRotator>();
    menu.rotator = &rotator;
    // Just the card is switched off. The menu component sits on the layer, which stays active, so
    // it can still receive the event that opens it.
    menu.uiCanvas->SetActive(false);
    return menu;
}

// Connects the buttons and the events. Logging in or out closes the close-up as well, and Hide can
// be called for that while nothing is shown. The handlers capture this, so OnDestroy has to drop
// them.
void PlannerVariationMenu::Start() {
    if (btnExit) connections_.push_back(btnExit->onClick.Add([this] { Hide(); }));
    if (btnEditOK) connections_.push_back(btnEditOK->onClick.Add([this] { EditOK(); }));
    if (btnEditCancel) connections_.push_back(btnEditCancel->onClick.Add([this] { Hide(); }));
    subscriptions_.push_back(Subscription::To<EnterVariationMenuEvent>([this](EnterVariationMenuEvent& e) { Show(e); }));
    subscriptions_.push_back(Subscription::To<LogOutEvent>([this](LogOutEvent&) { Hide(); }));
    subscriptions_.push_back(Subscription::To<PlannerLoggedInEvent>([this](PlannerLoggedInEvent&) { Hide(); }));
    subscriptions_.push_back(Subscription::To(this, &PlannerVariationMenu::OnSubAreaBuild));
}

void PlannerVariationMenu::OnDestroy() {
    subscriptions_.clear();
    connections_.clear();
    rowConnections_.clear();
}

// Notes whether the new room may be edited, which Show checks before opening. Without a current
// room it counts as editable. An open close-up is closed, since it belongs to the room as it was
// before the build.
void PlannerVariationMenu::OnSubAreaBuild(SubAreaBuildEvent&) {
    auto sub = Velto::Session::CurrentSubArea();
    editable_ = !sub || sub->IsEditable;
    if (showing_) Hide();
}

// Opens the close-up for the product in the event; a product that is gone or a room that is not
// editable is ignored. The order matters: the old state is saved before the product is moved, and
// product and worldPosition_ are set before the size panel and Layout use them.
void PlannerVariationMenu::Show(EnterVariationMenuEvent& e) {
    Velto::Product* p = e.Product.Get();
    if (!p || !editable_) return;
    // Another product is still in front of the camera: send it back first, while the saved place
    // is still its own. Hide clears showing_ and product, so both are set after this.
    if (showing_ && product.Get() != p) Hide();
    showing_ = true;
    product = p->MakeRef<Velto::Product>();
    if (uiCanvas) uiCanvas->SetActive(true);
    if (rotator) rotator->SetRotateObject(&p->Object());
    p->SetCheckIsFacingCamera(false);
    Platform::Transform& t = p->GetTransform();
    // Read before the layers and the parent change. Hide needs the local values under this parent;
    // the world position serves as part of the key for variations and replacements.
    parentObject_ = t.Parent() ? t.Parent()->Object().MakeRef() : Platform::Ref<Platform::SceneObject>();
    localPosition_ = t.LocalPosition();
    worldPosition_ = t.Position();
    localRotation_ = t.LocalRotation();
    savedLayers_.clear();
    SetLayerRecursively(t, Velto::Layers::ProductVariation, &savedLayers_);
    if (Platform::Camera* camera = Platform::Camera::Main()) {
        // With the camera as parent, the target of MoveLocalTo is relative to the view, so the
        // product ends at the same spot on screen wherever the camera stands. Without a main
        // camera the product stays put, but the card still opens.
        t.SetParent(&camera->GetTransform(), true);
        Platform::Tween::MoveLocalTo(t, Vector3(0, -0.5f, 3), 1.0f);
        Platform::Tween::RotateTo(t, Platform::EulerDegrees(15, 500, -15), 1.0f);
        Platform::Tween::ScaleTo(t, Vector3(1.5f), 1.0f);
    }
    if (blur) Platform::Tween::ColorTo(*blur, Platform::Color(0.08f, 0.10f, 0.14f, 0.35f), 1.0f);

    if (p->IsScalableProduct()) {
        const Vector3 mm = p->GetScaleInMM();
        ShowEditProperties(mm.x, mm.y);
    } else {
        HideEditProperties();
    }
    Layout();
}

// Rebuilds the rows for the current product: variation groups first, then the possible
// replacements. The listeners are dropped before the old rows are destroyed. Without a product it
// stops after that.
void PlannerVariationMenu::Layout() {
    Velto::Product* p = product.Get();
    rowConnections_.clear();
    for (auto* row : items) Object().GetEngine().Destroy(row->Object());
    for (auto* row : replacementItems) Object().GetEngine().Destroy(row->Object());
    items.clear();
    replacementItems.clear();
    if (!p || !rootItems) return;
    ProductController* controller = ProductController::Instance();
    if (p->Data() && controller) {
        int index = 0;
        for (const auto& own : p->Data()->VariationGroups()) {
            if (!own) continue;
            // The controller's group of that name for this product goes first, as it can carry the
            // current choice; the group from the product data is the fallback.
            auto group = controller->FindVariationWithName(own->Name, p);
            if (!group) group = own;
            UI_VariationGroupSelectionItem& row = UI_VariationGroupSelectionItem::Build(rootItems->Object(), width_);
            row.Init(group, index++);
            // Connected after Init, so filling the row cannot reach OnGroupRowSelected.
            rowConnections_.push_back(
                row.OnSelected.Add([this](UI_VariationGroupSelectionItem* r, int i) { OnGroupRowSelected(r, i); }));
            items.push_back(&row);
        }
    }
    if (!replacementRoot || !controller) return;
    Text& caption = L::TextAt(replacementRoot->Object(), "ReplacementsCaption", "Vervangende producten", 34, {0, 0},
                              {width_, 70});
    (void)caption;
    // The product now hangs in front of the camera, so its present position would give another ID
    // and the stored replacements would not be found.
    const ProductUniqueID id = MakeUniqueID(p, worldPosition_);
    const std::vector<ProductOption> existing = controller->GetProductReplacements(id);
    std::vector<std::shared_ptr<Data::ProductData>> candidates = controller->GetPossibleProductReplacements(*p);
    candidates.push_back(nullptr);  // "Geen" last
    for (const auto& candidate : candidates) {
        // "Geen" has no record and is looked up under the ID "null". If the stored options contain
        // the ID, the row starts switched on with the price given earlier.
        const std::string wanted = candidate ? candidate->ID : std::string("null");
        bool active = false;
        float price = 0;
        for (const auto& o : existing)
            if (o.ID == wanted) {
                active = true;
                price = o.ExtraPrice;
                break;
            }
        ReplacementListItem& row = ReplacementListItem::Build(replacementRoot->Object(), width_);
        row.Init(*p, worldPosition_, candidate, active, price);
        replacementItems.push_back(&row);
    }
}

// Applies the chosen variation to the product at its saved place and then reports the change. The
// tiles have already changed their look by now. An index outside the group or an empty entry is
// ignored.
void PlannerVariationMenu::OnGroupRowSelected(UI_VariationGroupSelectionItem* row, int index) {
    Velto::Product* p = product.Get();
    if (!p || !row || !row->VariationGroup) return;
    const auto& variations = row->VariationGroup->Variations;
    if (index < 0 || index >= static_cast<int>(variations.size()) || !variations[index]) return;
    Velto::Product::ChangeVariation(*row->VariationGroup, *variations[index], MakeUniqueID(p, worldPosition_));
    RoomChanged(variations[index].get());
}

// Fills the fields without notifying and makes room for the panel. It looks at product to decide
// whether the height is shown, so Show must have set that first.
void PlannerVariationMenu::ShowEditProperties(float widthMm, float heightMm) {
    Velto::Product* p = product.Get();
    if (ifWidth) ifWidth->SetTextWithoutNotify(GroupedMillimetres(widthMm));
    const bool both = p && p->IsScalable();
    if (heightBox) heightBox->SetActive(both);
    if (ifHeight && both) ifHeight->SetTextWithoutNotify(GroupedMillimetres(heightMm));
    if (editProperties) editProperties->SetActive(true);
    PlaceList(true);
}

void PlannerVariationMenu::HideEditProperties() {
    if (editProperties) editProperties->SetActive(false);
    PlaceList(false);
}

// Moves the top of the list and changes its height by the same amount, so the bottom edge stays
// where it is. Without the size panel the list starts at 110, where the panel would be, and gains
// 146.
void PlannerVariationMenu::PlaceList(bool belowSizePanel) {
    if (!viewport || !uiCanvas) return;
    auto* card = uiCanvas->GetComponent<RectTransform>();
    const float top = belowSizePanel ? 256.0f : 110.0f;
    const float h = card ? card->sizeDelta.y : 1000.0f;
    viewport->anchoredPosition.y = -top;
    viewport->sizeDelta.y = h - top - L::Margin;
}

// Applies the typed sizes and closes the menu; returns true only when the product took them. Both
// numbers are read before scaling, so a refused height does not leave a product with just its
// width changed. After a refusal the menu stays open for another try.
bool PlannerVariationMenu::EditOK() {
    Velto::Product* p = product.Get();
    if (!p) return false;
    // Grouping dots of the shown value ("1.200") are not decimal points.
    auto read = [](const std::string& text) {
        std::string s = text;
        // Dots count as grouping when there is no comma and exactly three characters follow the
        // last one: "1.200" becomes "1200" and "1.234.567" loses both dots. "600.5" keeps its
        // decimal point, and a text with a comma goes to ParseSizeMm as it is.
        if (s.find(',') == std::string::npos && std::count(s.begin(), s.end(), '.') >= 1) {
            const size_t dot = s.rfind('.');
            if (s.size() - dot - 1 == 3) s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
        }
        return Planner::ParseSizeMm(s);
    };
    const std::string wText = ifWidth ? ifWidth->GetText() : std::string();
    auto w = read(wText);
    if (!w) {
        Planner::ReportRefused(Planner::RefusedSizeText(wText));
        return false;
    }
    bool ok = false;
    // A product that scales neither way leaves ok false and is refused below.
    if (p->IsScalable()) {
        const std::string hText = ifHeight ? ifHeight->GetText() : std::string();
        auto h = read(hText);
        if (!h) {
            Planner::ReportRefused(Planner::RefusedSizeText(hText));
            return false;
        }
        ok = p->ScaleTowardsXY(*w, *h);
    } else if (p->IsScalableX()) {
        ok = p->ScaleTowardsX(*w);
    }
    if (!ok) {
        Planner::ReportRefused(Planner::RefusedSizeText(wText));
        return false;
    }
    RoomChanged(p);
    Hide();
    return true;
}

// Closes the card and sends the product back to its place. It may be called when nothing is shown:
// product is then empty and no exit event is raised.
void PlannerVariationMenu::Hide() {
    if (uiCanvas) uiCanvas->SetActive(false);
    const bool wasShowing = showing_;
    showing_ = false;
    if (Velto::Product* p = product.Get()) {
        Platform::Transform& t = p->GetTransform();
        Platform::SceneObject* parent = parentObject_.Get();
        // The saved position and rotation are local to the old parent, so the parent must be back
        // before the tweens start. If that parent is gone, the product goes to the top level.
        t.SetParent(parent ? &parent->GetTransform() : nullptr, true);
        Platform::Ref<Velto::Product> ref = product;
        Platform::Tween::RotateTo(t, localRotation_, 0.5f);
        // The scale is asked from the product now and not kept from Show, unlike position and
        // rotation, because EditOK may have changed the size in between.
        Platform::Tween::ScaleTo(t, p->SavedScale(), 0.5f);
        // The layers move into the callback, which frees savedLayers_ at once: Show can store
        // those of the next product while this one is still on its way back.
        auto layers = std::move(savedLayers_);
        savedLayers_.clear();
        // The old layers and the camera check return when the move is finished, half a second
        // later. By then product has been reset and the object may be destroyed, so the callback
        // holds its own Ref and checks it.
        Platform::Tween::MoveLocalTo(t, localPosition_, 0.5f, Platform::Ease::SineInOut, [ref, layers] {
            Velto::Product* back = ref.Get();
            if (!back) return;
            for (const auto& [object, layer] : layers)
                if (Platform::SceneObject* o = object.Get()) o->SetLayer(layer);
            back->SetCheckIsFacingCamera(true);
        });
    }
    product.Reset();
    if (blur) Platform::Tween::ColorTo(*blur, Platform::Color(0.08f, 0.10f, 0.14f, 0.0f), 0.5f);
    if (rotator) rotator->SetRotateObject(nullptr);
    // Raised last, when the menu's own state is already cleared, so a listener may open or close
    // it again.
    if (wasShowing) GEM::Raise(ExitVariationMenuEvent{});
}

}  // namespace Velto::UI
