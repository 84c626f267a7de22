/*
 * Runs the product catalogue screen: it turns catalogue records into tiles, narrows and sorts
 * them, and puts the chosen product into the room. Start wires the widgets that Build made, then
 * waits for the catalogue if needed before FillNow makes the tiles. From then on a change of
 * filter or order ends in DoFilter, which shows, hides and reorders the existing tiles. A tapped
 * tile fills the details panel, whose button leads to AddProduct, and that creates the product
 * once the placeholder box has opened. What is visible follows from three shared flags:
 * isFilterShowing, tempHidden_ and editable_.
 */
#include "planner/ProductFilter.h"

#include <algorithm>

#include "catalogue/ProductCatalogue.h"
#include "core/ChangeManager.h"
#include "core/Formatter.h"
#include "planner/PlannerLook.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/Texture.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ScrollRect.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "products/ProductParts.h"
#include "ui/Loader.h"
#include "ui/Messenger.h"

namespace Velto::UI::ProductFilter {

using namespace Platform::UI;
using Platform::Vector2;
namespace L = Velto::Planner::Look;
using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;
using ArvoTools::GlobalEvents::Subscription;

// ---- Name filter ----

void UI_NameFilter::Init() {
    filter_ = StringFilter();
    // Cleared before connecting, so a repeated Init does not leave the handlers attached twice.
    connections_.clear();
    if (ifFilter) connections_.push_back(ifFilter->onValueChanged.Add([this](const std::string& t) { OnTextChanged(t); }));
    if (btnClear) connections_.push_back(btnClear->onClick.Add([this] { Clear(); }));
    // Brings the filter, the button and the icons in line with the text already in the field. It
    // also raises OnDoFilter, but FillNow connects to that signal after Init, so no filter run
    // starts here.
    OnTextChanged(ifFilter ? ifFilter->GetText() : std::string());
}

// An empty text switches the filter off. The search and clear icons share one button, so exactly
// one of them is shown and the button can be pressed only when there is something to clear.
void UI_NameFilter::OnTextChanged(const std::string& text) {
    filter_.SetActive(!text.empty());
    filter_.Value = text;
    if (btnClear) btnClear->interactable = !text.empty();
    if (searchIcon) searchIcon->Object().SetActive(text.empty());
    if (clearIcon) clearIcon->Object().SetActive(!text.empty());
    OnDoFilter.Invoke(&filter_);
}

void UI_NameFilter::Clear() {
    // SetText notifies, so OnTextChanged runs through the field's own signal. Without a field it
    // is called directly to get the same result.
    if (ifFilter) ifFilter->SetText("");
    else OnTextChanged("");
}

void UI_NameFilter::OnDestroy() { connections_.clear(); }

// ---- Colour filter ----

void UI_ColourFilter::Init(Platform::SceneObject& row) {
    // Makes a toggle per colour family. on_ has one entry per family in the same order, so the
    // index captured by a toggle fits both lists.
    const auto& families = ColourFamilies();
    on_.assign(families.size(), false);
    filter_ = ColourFilter(std::vector<Platform::Color>{});
    filter_.SetActive(false);
    toggles_.clear();
    connections_.clear();
    for (size_t i = 0; i < families.size(); ++i) {
        // A step of 84 is the 72-wide ring plus a gap of 12, so the third swatch starts at 168.
        const float x = static_cast<float>(i) * 84.0f;
        Image& ring = L::PanelAt(row, "Kleur " + families[i].name, {x, 0}, {72, 72}, Style::Secondary, 36);
        // The swatch is 16 smaller than its ring, which leaves an edge of 8 that shows whether the
        // family is on. It takes no touches, so a tap reaches the toggle on the ring.
        Image& swatch = Build::Panel(ring.Object(), "Swatch", {0.5f, 0.5f}, {0, 0}, {56, 56}, families[i].swatch, 28);
        swatch.raycastTarget = false;
        auto& toggle = ring.Object().AddComponent<Toggle>();
        toggle.targetGraphic = nullptr;
        toggles_.push_back(&toggle);
        Image* ringImage = &ring;
        connections_.push_back(toggle.onValueChanged.Add([this, i, ringImage](bool on) {
            ringImage->color = on ? Style::Primary : Style::Secondary;
            SetFamily(static_cast<int>(i), on);
        }));
    }
}

// Rebuilds the colour list from on_ instead of adding or removing one value, so it stays in family
// order without duplicates. With families 1 and 3 on it holds those two swatches. When the last
// one goes off, the filter turns inactive rather than staying active with an empty list. An index
// outside the families is ignored.
void UI_ColourFilter::SetFamily(int family, bool on) {
    if (family < 0 || family >= static_cast<int>(on_.size())) return;
    on_[family] = on;
    filter_.Values.clear();
    for (size_t i = 0; i < on_.size(); ++i)
        if (on_[i]) filter_.Values.push_back(ColourFamilies()[i].swatch);
    filter_.SetHasMultipleValues(true);
    filter_.SetActive(!filter_.Values.empty());
    OnDoFilter.Invoke(&filter_);
}

void UI_ColourFilter::OnDestroy() { connections_.clear(); }

// ---- Category filter ----

void UI_EnumFilter::Init(const std::vector<std::string>& categories) {
    filter_ = EnumFilter();
    if (!dropdown) return;
    dropdown->options.clear();
    // Entry 0 stands for no category filter, which moves the real categories up by one; Choose
    // subtracts that again.
    dropdown->options.push_back("Alle categorie\xC3\xAB" "n");
    for (const auto& c : categories) dropdown->options.push_back(c);
    dropdown->SetValueWithoutNotify(0);
    changed_ = dropdown->onValueChanged.Add([this](int v) { Choose(v); });
}

// Turns the menu position into an index in the category list: option 3 gives Value 2. Option 0
// gives -1 and leaves the filter inactive. FilterProducts gets the same category list that filled
// the menu, so both have to keep one order.
void UI_EnumFilter::Choose(int option) {
    filter_.SetActive(option > 0);
    filter_.Value = option - 1;
    OnDoFilter.Invoke(&filter_);
}

void UI_EnumFilter::OnDestroy() { changed_.Disconnect(); }

// ---- Price filter ----

const std::vector<std::pair<std::string, ValueRange>>& UI_ValueFilter::Ranges() {
    // The euro texts are split after \xAC because a hex escape takes in the hex digits that follow
    // it, and the 1 of "100" would become part of the character. The range of entry 0 is a filler,
    // since Choose treats that option as no filter, and the last entry uses a very high upper
    // bound to mean open-ended.
    static const std::vector<std::pair<std::string, ValueRange>> ranges{
        {"Alle prijzen", {0, 0}},
        {"Tot \xE2\x82\xAC" "100", {0, 100}},
        {"\xE2\x82\xAC" "100 tot \xE2\x82\xAC" "250", {100, 250}},
        {"\xE2\x82\xAC" "250 tot \xE2\x82\xAC" "500", {250, 500}},
        {"Vanaf \xE2\x82\xAC" "500", {500, 1000000000}},
    };
    return ranges;
}

void UI_ValueFilter::Init() {
    filter_ = ValueFilter();
    if (!dropdown) return;
    dropdown->options.clear();
    // The menu lists the ranges in order, so the option number doubles as the index that Choose
    // uses.
    for (const auto& r : Ranges()) dropdown->options.push_back(r.first);
    dropdown->SetValueWithoutNotify(0);
    changed_ = dropdown->onValueChanged.Add([this](int v) { Choose(v); });
}

// Option 2 selects the range from 100 to 250. Option 0 or one past the list switches the filter
// off and leaves the old Value in place, unused while inactive.
void UI_ValueFilter::Choose(int option) {
    const auto& ranges = Ranges();
    filter_.SetActive(option > 0 && option < static_cast<int>(ranges.size()));
    if (filter_.Active()) filter_.Value = ranges[option].second;
    OnDoFilter.Invoke(&filter_);
}

void UI_ValueFilter::OnDestroy() { changed_.Disconnect(); }

// ---- Sort order ----

void UI_SortOrder::Init() {
    if (!ddOrder) return;
    ddOrder->options = OrderNames();
    ddOrder->SetValueWithoutNotify(0);
    // The option number is cast straight to ProductFilterOrder, so OrderNames() has to list the
    // names in the order of the enum values.
    changed_ = ddOrder->onValueChanged.Add([this](int v) { OnOrderChanged.Invoke(static_cast<ProductFilterOrder>(v)); });
}

void UI_SortOrder::OnDestroy() { changed_.Disconnect(); }

// ---- Tile ----

UI_ProductItem& UI_ProductItem::Build(Platform::SceneObject& parent, ProductPtr product, bool showPrice) {
    const std::string name = product ? product->Name : std::string();
    Image& frame = Build::Panel(parent, "Tile " + name, {0, 1}, {0, 0}, {kWidth, kHeight}, Style::Secondary, 26);
    auto& item = frame.Object().AddComponent<UI_ProductItem>();
    item.Product = product;
    item.showPrice = showPrice;
    item.imgSelected = &frame;
    // The inner panel is 10 smaller than the frame, so 5 units of frame stay visible around it.
    // Select and Deselect recolour that edge.
    Image& inner = Build::Panel(frame.Object(), "Inner", {0.5f, 0.5f}, {0, 0}, {kWidth - 10, kHeight - 10},
                                Style::Surface, 22);
    inner.raycastTarget = false;
    Image& picture = L::PanelAt(inner.Object(), "Picture", {14, 14}, {kWidth - 38, 146}, L::Placeholder, 16);
    picture.raycastTarget = false;
    item.imgColour = &picture;
    Text& title = L::TextAt(inner.Object(), "Name", name, 28, {12, 164}, {kWidth - 34, 46}, TextAnchor::MiddleCenter);
    title.bestFit = true;
    title.resizeTextMinSize = 18;
    title.resizeTextMaxSize = 28;
    title.wrap = false;
    item.txtName = &title;
    std::string cost;
    // A negative price is shown as no price at all; zero is shown as an amount.
    if (showPrice && product && product->Price.ToDouble() >= 0)
        cost = ArvoTools::Util::Formatter::ToDutchCurrencyString(product->Price);
    item.txtCost = &L::TextAt(inner.Object(), "Cost", cost, 26, {12, 210}, {kWidth - 34, 40}, TextAnchor::MiddleCenter,
                              Style::MutedInk);
    auto& button = frame.Object().AddComponent<Button>();
    button.targetGraphic = nullptr;
    item.btnSelect = &button;
    UI_ProductItem* self = &item;
    // A tap on a tile that is already selected does nothing. Otherwise the tile marks itself
    // before it signals, and the screen then unmarks the previous one.
    item.click_ = button.onClick.Add([self] {
        if (!self->IsSelected) {
            self->Select();
            self->OnSelected.Invoke(self);
        }
    });
    // Picture() asks for a missing picture; the filter run shows it once it is there.
    if (product) item.SetPicture(product->Picture());
    return item;
}

// Also accepts null, which brings the placeholder colour back. DoFilter calls it again for a tile
// whose picture came in later.
void UI_ProductItem::SetPicture(std::shared_ptr<Platform::Texture> picture) {
    picture_ = std::move(picture);
    if (!imgColour) return;
    imgColour->sprite = picture_;
    imgColour->color = picture_ ? Style::Surface : L::Placeholder;
}

void UI_ProductItem::Select() {
    IsSelected = true;
    if (imgSelected) imgSelected->color = Style::Primary;
    if (txtCost) txtCost->color = Style::Primary;
}

// Raises no signal, so the screen can call it while handling another tile's selection or when it
// closes the panel.
void UI_ProductItem::Deselect() {
    IsSelected = false;
    if (imgSelected) imgSelected->color = Style::Secondary;
    if (txtCost) txtCost->color = Style::MutedInk;
}

void UI_ProductItem::OnDestroy() { click_.Disconnect(); }

// ---- Details panel ----

void UI_SelectedProduct::Init() {
    if (btnSelect)
        click_ = btnSelect->onClick.Add([this] {
            if (SelectedProduct) OnProductSelected.Invoke(SelectedProduct);
        });
    // Starts without a product, which hides the panel until a tile is chosen.
    SetProduct(nullptr);
}

// Shows the given product, or hides the panel on null. Hiding leaves the old texts in place, as
// they are written again before the panel has a product to show.
void UI_SelectedProduct::SetProduct(ProductPtr product) {
    SelectedProduct = std::move(product);
    const bool has = SelectedProduct != nullptr;
    Object().SetActive(has);
    if (!has) {
        picture_.reset();
        return;
    }
    if (txtName) txtName->text = SelectedProduct->Name;
    if (txtDescription) txtDescription->text = SelectedProduct->Description;
    if (txtPrice)
        txtPrice->text = showPrice && SelectedProduct->Price.ToDouble() >= 0
                             ? ArvoTools::Util::Formatter::ToDutchCurrencyString(SelectedProduct->Price)
                             : std::string();
    // HasPicture is asked first because Picture() on its own would request a missing one.
    picture_ = SelectedProduct->HasPicture() ? SelectedProduct->Picture() : nullptr;
    if (imgPicture) {
        imgPicture->sprite = picture_;
        imgPicture->color = picture_ ? Style::Surface : L::Placeholder;
    }
    if (btnSelect) btnSelect->interactable = true;
}

void UI_SelectedProduct::OnDestroy() { click_.Disconnect(); }

// ---- The screen ----

ProductFilter& ProductFilter::Build(Platform::SceneObject& layer) {
    const bool wide = L::Wide();
    const Vector2 canvas = L::CanvasSize(layer);
    auto& screen = layer.AddComponent<ProductFilter>();

    // The add button: bottom right on a wide screen, bottom middle on a phone.
    Button& add = Build::MakeButton(layer, "BtnAddProduct", "+ Product toevoegen", wide ? Vector2{1, 0} : Vector2{0.5f, 0},
                                    wide ? Vector2{-L::Margin - 220, L::Margin + 60} : Vector2{0, L::Margin + 60},
                                    {440, Style::ButtonHeight});
    // The screen keeps plain pointers to the widgets made here. Start connects them later, so
    // Build only has to lay them out.
    screen.btnAddProduct = &add;

    // The grid panel: a side card on a wide screen, the lower part of the screen on a phone.
    // Wide: beside the main menu's row at the top left (about 880 units), never over it.
    const float panelW = wide ? std::clamp(canvas.x - 900.0f, 720.0f, 1120.0f) : canvas.x - 2 * 24;
    const float panelH = wide ? canvas.y - 2 * L::Margin : canvas.y * 0.62f;
    Image& panel = Build::Panel(layer, "FilterPanel", wide ? Vector2{1, 0} : Vector2{0.5f, 0}, {0, 0}, {panelW, panelH},
                                Style::Surface, Style::Radius);
    {
        RectTransform* rt = panel.Rect();
        rt->pivot = wide ? Vector2{1, 0} : Vector2{0.5f, 0};
        rt->anchoredPosition = wide ? Vector2{-L::Margin, L::Margin} : Vector2{0, 24};
    }
    screen.gridPanel = &panel.Object();
    Platform::SceneObject& p = panel.Object();
    const float m = L::Margin;
    L::TextAt(p, "Title", "Productcatalogus", 44, {m, 24}, {panelW - 2 * m - 220, 64});
    screen.btnCloseFilter = &L::ButtonAt(p, "BtnCloseFilter", "Sluiten", {panelW - m - 200, 24}, {200, 72},
                                         Style::Secondary, Style::Ink, 30);

    // Search field with its icon and clear button.
    InputField& field = Build::Field(p, "SearchField", "Zoek op naam", {0, 1}, {0, 0}, {panelW - 2 * m - 100, 90});
    if (auto* rt = field.Object().GetComponent<RectTransform>()) {
        rt->pivot = {0, 1};
        rt->anchoredPosition = {m, -104};
    }
    auto& name = p.AddComponent<UI_NameFilter>();
    name.ifFilter = &field;
    Button& clear = L::ButtonAt(p, "BtnClearSearch", "", {panelW - m - 90, 104}, {90, 90}, Style::Secondary, Style::Ink);
    name.btnClear = &clear;
    name.searchIcon = &L::TextAt(clear.Object(), "SearchIcon", "\xE2\x8C\x95", 40, {0, 0}, {90, 90},
                                 TextAnchor::MiddleCenter, Style::MutedInk);
    name.clearIcon = &L::TextAt(clear.Object(), "ClearIcon", "\xC3\x97", 48, {0, 0}, {90, 90}, TextAnchor::MiddleCenter,
                                Style::Ink);
    screen.nameFilter = &name;
    // The order in which filters are added becomes their Index in FillNow: name, colour, category,
    // price.
    screen.filters.push_back(&name);

    // Category, price and order drop-downs in one row; the colour swatches below.
    const float ddW = (panelW - 2 * m - 2 * 16) / 3;
    auto dropdown = [&](const std::string& n, float x) -> Dropdown& {
        Image& back = L::PanelAt(p, n, {x, 212}, {ddW, 80}, Style::FieldBack, 20);
        auto& dd = back.Object().AddComponent<Dropdown>();
        dd.captionText = &L::TextAt(back.Object(), "Caption", "", 28, {20, 0}, {ddW - 40, 80});
        dd.itemHeight = 76;
        return dd;
    };
    auto& category = p.AddComponent<UI_EnumFilter>();
    category.dropdown = &dropdown("DdCategory", m);
    auto& price = p.AddComponent<UI_ValueFilter>();
    price.dropdown = &dropdown("DdPrice", m + ddW + 16);
    auto& order = p.AddComponent<UI_SortOrder>();
    order.ddOrder = &dropdown("DdOrder", m + 2 * (ddW + 16));
    screen.sortOrder = &order;
    auto& colour = p.AddComponent<UI_ColourFilter>();
    RectTransform& colourRow = Build::Node(p, "ColourRow", {0, 1}, {0, 0}, {panelW - 2 * m, 72});
    colourRow.pivot = {0, 1};
    colourRow.anchoredPosition = {m, -308};
    // This filter needs the row node to put its swatches in, so it is set up here. The name,
    // category and price filters get their Init in FillNow, the category one because its list
    // comes from the catalogue.
    colour.Init(colourRow.Object());
    screen.filters.push_back(&colour);
    screen.filters.push_back(&category);
    screen.filters.push_back(&price);

    // The grid in a scroll list, the details panel under it.
    const float detailsH = 200;
    // The grid gets the height left between the filter rows and the details panel: with a panel of
    // 1000 that is 1000 - 400 - 200 = 400, less two margins.
    const float gridTop = 400, gridH = panelH - gridTop - detailsH - 2 * m;
    Image& viewport = L::PanelAt(p, "GridViewport", {m, gridTop}, {panelW - 2 * m, gridH}, Style::Surface, 0);
    viewport.Object().AddComponent<RectMask>();
    auto& scroll = viewport.Object().AddComponent<ScrollRect>();
    RectTransform& content = Build::Node(viewport.Object(), "GridContent", {0, 1}, {0, 0}, {panelW - 2 * m, gridH});
    content.pivot = {0, 1};
    auto& grid = content.Object().AddComponent<GridLayoutGroup>();
    grid.cellSize = {UI_ProductItem::kWidth, UI_ProductItem::kHeight};
    grid.cellSpacing = {16, 16};
    grid.fitContent = true;
    scroll.content = &content;
    screen.rootItems = &content;

    Image& details = L::PanelAt(p, "SelectedProduct", {m, panelH - m - detailsH}, {panelW - 2 * m, detailsH},
                                L::AccentSoft, 24);
    // The grid gets what is left; tiles shrink on a short screen rather than vanish.
    auto& selected = details.Object().AddComponent<UI_SelectedProduct>();
    selected.imgPicture = &L::PanelAt(details.Object(), "Picture", {16, 16}, {218, detailsH - 32}, L::Placeholder, 16);
    // Keeps 300 free on the right. The button starts 276 from that edge, so the text stops 24
    // before it.
    const float textX = 250, textW = panelW - 2 * m - textX - 300;
    selected.txtName = &L::TextAt(details.Object(), "Name", "", 36, {textX, 16}, {textW, 56});
    selected.txtName->bestFit = true;
    selected.txtName->resizeTextMaxSize = 36;
    selected.txtName->resizeTextMinSize = 22;
    selected.txtName->wrap = false;
    selected.txtDescription = &L::TextAt(details.Object(), "Description", "", 26, {textX, 72}, {textW, 76},
                                         TextAnchor::UpperLeft, Style::MutedInk);
    selected.txtPrice = &L::TextAt(details.Object(), "Price", "", 32, {textX, 148}, {textW, 44}, TextAnchor::MiddleLeft,
                                   Style::Primary);
    selected.btnSelect = &L::ButtonAt(details.Object(), "BtnSelectProduct", "Toevoegen",
                                      {panelW - 2 * m - 276, detailsH - 16 - 100}, {260, 100});
    screen.selectedProduct = &selected;
    return screen;
}

// Connects the widgets and events first, then sets the closed state, and fills last, because Fill
// may finish at once or much later when the catalogue is ready.
void ProductFilter::Start() {
    if (sortOrder) {
        sortOrder->Init();
        connections_.push_back(sortOrder->OnOrderChanged.Add([this](ProductFilterOrder o) { SetOrder(o); }));
    }
    if (selectedProduct) {
        // Passed on before Init and before any product is shown, since SetProduct reads it to
        // decide whether a price appears.
        selectedProduct->showPrice = showPrice;
        selectedProduct->Init();
        connections_.push_back(selectedProduct->OnProductSelected.Add([this](ProductPtr p) { AddProduct(p); }));
    }
    if (btnAddProduct) connections_.push_back(btnAddProduct->onClick.Add([this] { ShowFilter(); }));
    if (btnCloseFilter) connections_.push_back(btnCloseFilter->onClick.Add([this] { HideFilter(); }));
    subscriptions_.push_back(Subscription::To(this, &ProductFilter::OnSubAreaBuild));
    subscriptions_.push_back(Subscription::To(this, &ProductFilter::OnPlacementFilter));
    subscriptions_.push_back(Subscription::To(this, &ProductFilter::OnSaveMenuChanged));
    // The variation menu and the hide request use TempHide, not HideFilter, so an open panel and
    // its selected tile come back unchanged afterwards.
    subscriptions_.push_back(Subscription::To<EnterVariationMenuEvent>([this](EnterVariationMenuEvent&) { TempHide(); }));
    subscriptions_.push_back(
        Subscription::To<RequestHideProductFilterEvent>([this](RequestHideProductFilterEvent&) { TempHide(); }));
    subscriptions_.push_back(Subscription::To<ExitVariationMenuEvent>([this](ExitVariationMenuEvent&) { TempShow(); }));
    subscriptions_.push_back(
        Subscription::To<RequestShowProductFilterEvent>([this](RequestShowProductFilterEvent&) { TempShow(); }));
    HideFilter();
    Fill();
}

void ProductFilter::OnDestroy() {
    subscriptions_.clear();
    connections_.clear();
    // Fill may have put the loader up while waiting for the catalogue. With the connection gone
    // FillNow can no longer take it down, so that happens here.
    if (Velto::UI::Loader* loader = Velto::UI::Loader::Instance()) loader->Hide();
}

// Fills at once when the catalogue is ready. Otherwise it shows the loader and leaves the work to
// the Ready signal, which the screen stops hearing once connections_ is cleared.
void ProductFilter::Fill() {
    ProductCatalogue& catalogue = ProductCatalogue::Instance();
    if (catalogue.IsReady()) {
        FillNow();
        return;
    }
    if (Velto::UI::Loader* loader = Velto::UI::Loader::Instance()) loader->Show("laden...");
    connections_.push_back(catalogue.Ready.Add([this] { FillNow(); }));
}

void ProductFilter::FillNow() {
    // A second Ready signal would otherwise add every tile again.
    if (filled_) return;
    filled_ = true;
    ProductCatalogue& catalogue = ProductCatalogue::Instance();
    std::vector<const Data::ProductData*> records;
    for (const auto& record : catalogue.Catalogue()) {
        // Records marked as sub get neither a tile nor an entry, so they cannot be found or added
        // from this screen.
        if (!record || record->SubType == Data::ProductSubType::sub) continue;
        // records and items grow together, which makes items[i] the tile of entry i. DoFilter
        // depends on that match, so a record skipped in one has to be skipped in the other.
        records.push_back(record.get());
        if (rootItems) {
            UI_ProductItem& item = UI_ProductItem::Build(rootItems->Object(), record, showPrice);
            connections_.push_back(item.OnSelected.Add([this](UI_ProductItem* i) { OnItemSelected(i); }));
            items.push_back(&item);
        }
    }
    entries_ = MakeEntries(records);
    categories_ = CategoriesOf(records);
    for (size_t i = 0; i < filters.size(); ++i) {
        UI_Filter* f = filters[i];
        f->Index = static_cast<int>(i);
        if (auto* n = dynamic_cast<UI_NameFilter*>(f)) n->Init();
        if (auto* e = dynamic_cast<UI_EnumFilter*>(f)) e->Init(categories_);
        if (auto* v = dynamic_cast<UI_ValueFilter*>(f)) v->Init();
        // Connected after Init, so the signal from the name filter's Init does not start a run
        // while the other filters are still unset. The DoFilter below does the first run for all
        // of them.
        connections_.push_back(f->OnDoFilter.Add([this](IFilter*) { DoFilter(); }));
    }
    DoFilter();
    if (Velto::UI::Loader* loader = Velto::UI::Loader::Instance()) loader->Hide();
}

// Applies the category set by SetCategory, the filters and the order in one go. Before the tiles
// exist it returns; the settings are kept and FillNow applies them.
void ProductFilter::DoFilter() {
    if (!filled_) return;
    std::vector<const IFilter*> active;
    // Inactive filters are passed along too; each carries its own active flag for FilterProducts
    // to read.
    for (UI_Filter* f : filters)
        if (f) active.push_back(f->Filter());
    // The result holds entry numbers in display order. For {4, 1}, tile 4 moves to the front, tile
    // 1 comes second and the others are hidden.
    const std::vector<size_t> kept = FilterProducts(entries_, categoryFilter, active, order_, categories_);
    std::vector<bool> show(items.size(), false);
    for (size_t k = 0; k < kept.size(); ++k) {
        const size_t i = kept[k];
        // Without a root node there are entries but no tiles, so an index can lie past the end of
        // items.
        if (i >= items.size()) continue;
        show[i] = true;
        // Working upwards from 0 leaves the tiles already placed where they are, because the next
        // one moves in from behind them.
        items[i]->GetTransform().SetSiblingIndex(k);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        UI_ProductItem* item = items[i];
        // A selected product that the filters hide is dropped from the details panel, so
        // "Toevoegen" does not act on a tile that is no longer in the list.
        if (!show[i] && item == selectedItem) {
            if (selectedProduct) selectedProduct->SetProduct(nullptr);
            item->Deselect();
            selectedItem = nullptr;
        }
        if (item->Object().ActiveSelf() != show[i]) item->Object().SetActive(show[i]);
        // A picture that arrived since the tile was made.
        if (show[i] && item->Product && item->Product->HasPicture() && item->imgColour && !item->imgColour->sprite)
            item->SetPicture(item->Product->Picture());
    }
}

// Walks the children of the grid instead of items, because DoFilter sorts by sibling index and
// leaves items in catalogue order. Hidden tiles are skipped.
std::vector<std::string> ProductFilter::VisibleNames() const {
    std::vector<std::string> out;
    if (!rootItems) return out;
    Platform::Transform& t = rootItems->GetTransform();
    for (size_t i = 0; i < t.ChildCount(); ++i) {
        Platform::SceneObject& o = t.GetChild(i)->Object();
        if (!o.ActiveSelf()) continue;
        if (auto* item = o.GetComponent<UI_ProductItem>(); item && item->Product) out.push_back(item->Product->Name);
    }
    return out;
}

// Records that the panel should be open even when it cannot be shown yet. While the screen is
// hidden for a moment or the sub-area is read-only, the panel stays away, and TempShow brings it
// up once that is allowed.
void ProductFilter::ShowFilter() {
    isFilterShowing = true;
    if (gridPanel) gridPanel->SetActive(!tempHidden_ && editable_);
    if (btnAddProduct) btnAddProduct->Object().SetActive(false);
}

// Closes the panel for good: the selection is dropped, so the next ShowFilter starts with no tile
// marked. The add button takes its place unless one of the other two flags keeps it away.
void ProductFilter::HideFilter() {
    isFilterShowing = false;
    if (gridPanel) gridPanel->SetActive(false);
    if (btnAddProduct) btnAddProduct->Object().SetActive(!tempHidden_ && editable_);
    if (selectedItem) selectedItem->Deselect();
    selectedItem = nullptr;
    if (selectedProduct) selectedProduct->SetProduct(nullptr);
}

// Leaves isFilterShowing and the selection untouched, which is what lets TempShow restore the
// screen as it was.
void ProductFilter::TempHide() {
    tempHidden_ = true;
    if (gridPanel) gridPanel->SetActive(false);
    if (btnAddProduct) btnAddProduct->Object().SetActive(false);
}

// Brings back either the panel or the add button, depending on isFilterShowing. tempHidden_ is a
// flag and not a count, so one call undoes several TempHide calls.
void ProductFilter::TempShow() {
    tempHidden_ = false;
    if (gridPanel) gridPanel->SetActive(isFilterShowing && editable_);
    if (btnAddProduct) btnAddProduct->Object().SetActive(!isFilterShowing && editable_);
}

// The add button alone counts as showing, so this does not tell whether the panel is open;
// isFilterShowing does.
bool ProductFilter::IsShowing() const {
    return !tempHidden_ && editable_ &&
           ((gridPanel && gridPanel->ActiveSelf()) || (btnAddProduct && btnAddProduct->Object().ActiveSelf()));
}

void ProductFilter::OnItemSelected(UI_ProductItem* item) {
    // The tapped tile has already marked itself, so just the previous one needs unmarking here.
    if (selectedItem && selectedItem != item) selectedItem->Deselect();
    selectedItem = item;
    if (selectedProduct) selectedProduct->SetProduct(item ? item->Product : nullptr);
}

// Adds a product in two steps. It puts a placeholder box in the room and asks the catalogue for
// the full record; the reply then lets the box open and creates the product, or stops the box with
// a message.
void ProductFilter::AddProduct(ProductPtr product) {
    if (!product) return;
    ProductController* controller = ProductController::Instance();
    if (!controller) {
        Platform::Log::Error("[ProductFilter.AddProduct] the scene has no product controller");
        return;
    }
    // A product still held by the planner is put down first.
    if (Velto::Product* held = controller->SelectedProduct()) held->Place(true);
    // Without a current sub-area the box appears at the origin.
    Platform::Vector3 spawn(0.0f);
    if (auto sub = Velto::Session::CurrentSubArea()) spawn = sub->SpawnPos;
    Platform::Engine& engine = Object().GetEngine();
    Platform::SceneObject* box = Platform::Templates::Instance().Instantiate(engine, "NullBox");
    // If the template cannot be made or has no NullBox, this stays null and the product is created
    // later without an animation.
    NullBox* nullBox = box ? box->GetComponent<NullBox>() : nullptr;
    if (box) {
        box->GetTransform().SetPosition(spawn);
        // Kept as a member so that the reply can find the box again, or notice that it has gone.
        nullBoxInstance = box->MakeRef();
    }
    if (nullBox) nullBox->StartAnimation();
    HideFilter();
    const std::string id = product->ID;
    // The screen may be destroyed before the catalogue replies. The callback then finds no box
    // through it and creates the product directly.
    Platform::Ref<ProductFilter> self = MakeRef<ProductFilter>();
    ProductCatalogue::Instance().FindProductByID(id, [self, id](bool ok, ProductCatalogue::ProductPtr full) {
        ProductFilter* screen = self.Get();
        NullBox* box = nullptr;
        if (screen)
            if (Platform::SceneObject* o = screen->nullBoxInstance.Get()) box = o->GetComponent<NullBox>();
        // On a failed lookup the box is stopped without the create step, so no product is made.
        if (!ok || !full) {
            if (box) box->StopAnimation();
            if (Messenger* m = Messenger::Instance())
                m->AddMessage("Foutmelding ", "Kan subproduct met " + id + " niet vinden", {}, "OK");
            return;
        }
        // The catalogue keeps a record's model only while its callbacks run; the product is made
        // after the box has opened, so it holds its own copy of the files until then.
        auto held = std::make_shared<Data::ProductData>(full->Clone());
        held->Geometry = std::make_shared<Data::ProductGeometry>(*full->Geometry);
        held->SetVariationGroups(full->VariationGroups());  // a clone has none of its own
        if (full->HasPicture()) held->SetPicture(full->Picture());
        // The lambda shares ownership of the copy, which keeps it alive until the box has opened.
        // The controller is looked up again at that moment, because the one found earlier may be
        // gone by then.
        auto create = [held] {
            if (ProductController* c = ProductController::Instance()) c->CreateProduct(*held);
        };
        // EndAnimation receives the create step to run when the box is done; with no box it runs
        // straight away.
        if (box) box->EndAnimation(create);
        else create();
    });
}

// Sets a category limit that works beside the planner's own menu choice. An empty name lifts it;
// with exclude set, the limit is turned round. It may be called before the catalogue is in, as
// FillNow's run picks it up.
void ProductFilter::SetCategory(const std::string& category, bool exclude) {
    categoryFilter.exclude = exclude;
    categoryFilter.active = !category.empty();
    categoryFilter.value = category;
    DoFilter();
}

void ProductFilter::SetOrder(ProductFilterOrder order) {
    order_ = order;
    DoFilter();
}

void ProductFilter::OnSubAreaBuild(SubAreaBuildEvent&) {
    auto sub = Velto::Session::CurrentSubArea();
    // With no current sub-area the screen counts as editable. A read-only one hides both the panel
    // and the add button.
    editable_ = !sub || sub->IsEditable;
    // TempShow also clears tempHidden_, so a newly built editable sub-area ends a temporary hide.
    if (editable_) TempShow();
    else {
        if (gridPanel) gridPanel->SetActive(false);
        if (btnAddProduct) btnAddProduct->Object().SetActive(false);
    }
}

void ProductFilter::OnPlacementFilter(ProductPlacementFilterEvent& e) { SetCategory(e.ProductCategory, e.Exclude); }

void ProductFilter::OnSaveMenuChanged(SaveMenuChangedEvent& e) {
    Platform::Engine& engine = Object().GetEngine();
    // Drops the wait of an earlier close. Otherwise closing and reopening the save menu within
    // half a second would bring the add button back over the open menu.
    if (pendingShow_) engine.Cancel(pendingShow_);
    pendingShow_ = {};
    if (e.IsActive) {
        if (btnAddProduct) btnAddProduct->Object().SetActive(false);
        return;
    }
    // The button returns half a second after the menu closes. The flags are read when the wait
    // ends, not when it starts, since the panel may have opened or the screen been hidden in
    // between.
    pendingShow_ = engine.WaitSeconds(Token(), 0.5, [this] {
        // The wait is over, so its handle is cleared and a later event has nothing left to cancel.
        pendingShow_ = {};
        if (btnAddProduct) btnAddProduct->Object().SetActive(!isFilterShowing && !tempHidden_ && editable_);
    });
}

}  // namespace Velto::UI::ProductFilter
