#include "tenant/TenantChoicePanel.h"

#include <string>

#include "catalogue/ProductCatalogue.h"
#include "core/Formatter.h"
#include "data/Product.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Texture.h"
#include "platform/ui/UIBuild.h"
#include "products/Product.h"
#include "tenant/TenantConfig.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;

namespace {

constexpr Platform::Color kPlaceholder{0.93f, 0.94f, 0.96f, 1.0f};

struct TileContent {
    std::string title;
    std::string price;
    std::shared_ptr<Platform::Texture> picture;
    bool selected = false;
    bool none = false;  // the "Geen" choice
};

// One tile at (x, y) from the card's top-left corner; returns its button.
Button& MakeTile(Platform::SceneObject& parent, const TileContent& tile, float x, float y) {
    const float w = UI_TenantChoicePanel::kTileWidth, h = UI_TenantChoicePanel::kTileHeight;
    // The frame: accent blue when chosen, a faint line otherwise.
    Image& frame = Build::Panel(parent, "Tile " + tile.title, {0, 1}, {x, -y}, {w, h},
                                tile.selected ? Style::Primary : Style::Secondary, 30);
    Image& inner = Build::Panel(frame.Object(), "Inner", {0.5f, 0.5f}, {0, 0}, {w - 12, h - 12}, Style::Surface, 25);
    inner.raycastTarget = false;
    Image& picture = Build::Panel(inner.Object(), "Picture", {0.5f, 1}, {0, -12}, {w - 36, 150},
                                  kPlaceholder, 18);
    picture.raycastTarget = false;
    if (tile.picture && !tile.none) {
        picture.sprite = tile.picture;
        picture.color = Style::Surface;  // a picture is shown untinted
    }
    if (!tile.picture || tile.none) {
        Text& mark = Build::Label(picture.Object(), "Mark", tile.none ? "Geen" : "", 34, TextAnchor::MiddleCenter,
                                  Style::MutedInk);
        mark.Rect()->Stretch();
    }
    Text& title = Build::Label(inner.Object(), "Title", tile.none ? "Geen" : tile.title, 30, TextAnchor::MiddleCenter,
                               Style::Ink);
    title.Rect()->anchorMin = {0, 0};
    title.Rect()->anchorMax = {1, 0};
    title.Rect()->pivot = {0.5f, 0};
    title.Rect()->anchoredPosition = {0, 50};
    title.Rect()->sizeDelta = {-20, 44};
    title.bestFit = true;
    title.resizeTextMinSize = 20;
    title.resizeTextMaxSize = 30;
    title.wrap = false;
    Text& price = Build::Label(inner.Object(), "Price", tile.price, 28, TextAnchor::MiddleCenter,
                               tile.selected ? Style::Primary : Style::MutedInk);
    price.Rect()->anchorMin = {0, 0};
    price.Rect()->anchorMax = {1, 0};
    price.Rect()->pivot = {0.5f, 0};
    price.Rect()->anchoredPosition = {0, 12};
    price.Rect()->sizeDelta = {-20, 38};
    auto& button = frame.Object().AddComponent<Button>();
    // The frame keeps its own colour: chosen or not is drawn by the rebuild, not by a tint.
    button.targetGraphic = nullptr;
    button.interactable = !tile.selected;
    return button;
}

Text& RowLabel(Platform::SceneObject& parent, const std::string& text, float y, float width) {
    Text& label = Build::Label(parent, "Row " + text, text, 36, TextAnchor::MiddleLeft, Style::Ink);
    label.Rect()->anchorMin = {0, 1};
    label.Rect()->anchorMax = {0, 1};
    label.Rect()->pivot = {0, 1};
    label.Rect()->anchoredPosition = {UI_TenantChoicePanel::kMargin, -y};
    label.Rect()->sizeDelta = {width - 2 * UI_TenantChoicePanel::kMargin, UI_TenantChoicePanel::kRowLabel};
    return label;
}

std::string Euro(float amount) { return ArvoTools::Util::Formatter::ToDutchCurrencyString(amount); }

}  // namespace

UI_TenantChoicePanel& UI_TenantChoicePanel::Build(Platform::SceneObject& canvas, TenantConfig& config) {
    auto& panel = canvas.AddComponent<UI_TenantChoicePanel>();
    panel.config_ = config.MakeRef<TenantConfig>();
    auto self = panel.MakeRef<UI_TenantChoicePanel>();
    panel.changed_ = config.Changed.Add([self] {
        if (UI_TenantChoicePanel* p = self.Get()) p->Refresh();
    });
    panel.Refresh();
    return panel;
}

void UI_TenantChoicePanel::OnDestroy() {
    changed_.Disconnect();
    tileClicks_.clear();
}

void UI_TenantChoicePanel::Refresh() {
    if (Platform::SceneObject* old = card_.Get()) {
        old->SetActive(false);
        if (Platform::Engine* engine = Platform::Engine::Current()) engine->Destroy(*old);
    }
    card_ = {};
    tiles_ = 0;
    top_ = 0;
    tileClicks_.clear();
    TenantConfig* config = config_.Get();
    Velto::Product* product = config ? config->PanelProduct() : nullptr;
    if (!config || !config->IsShowingTenantChoices() || !product) return;

    const float width = 1080 - 2 * 24;
    const auto& rows = config->Rows();
    const int rowCount = static_cast<int>(rows.size()) + (config->OptionGroup() ? 1 : 0);
    const float rowHeight = kRowLabel + kTileHeight + kTileGap;
    const float height = 130 + rowCount * rowHeight + 16;

    Image& card = Build::Panel(Object(), "ChoicePanel", {0.5f, 0}, {0, 24}, {width, height},
                               Style::Surface, Style::Radius);
    card_ = card.Object().MakeRef();
    top_ = 24 + height;
    Text& header = Build::Label(card.Object(), "Header", product->Data() ? product->Data()->Name : "Product", 46,
                                TextAnchor::MiddleLeft, Style::Ink);
    header.Rect()->anchorMin = {0, 1};
    header.Rect()->anchorMax = {1, 1};
    header.Rect()->pivot = {0, 1};
    header.Rect()->anchoredPosition = {kMargin, -28};
    header.Rect()->sizeDelta = {-2 * kMargin, 72};
    header.bestFit = true;
    header.resizeTextMinSize = 28;
    header.resizeTextMaxSize = 46;
    header.wrap = false;

    auto self = MakeRef<UI_TenantChoicePanel>();
    if (config->UndoCount() > 0) {
        Button& undo = Build::MakeButton(card.Object(), "BtnUndo", "Ongedaan maken", {1, 1}, {-kMargin, -28}, {330, 76},
                                         Style::Secondary, Style::Ink);
        undo.Label()->fontSize = 30;
        tileClicks_.push_back(undo.onClick.Add([self] {
            UI_TenantChoicePanel* p = self.Get();
            if (TenantConfig* c = p ? p->config_.Get() : nullptr) c->Undo();
        }));
        header.Rect()->sizeDelta = {-2 * kMargin - 350, 72};
    }
    float y = 120;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        RowLabel(card.Object(), row.VariationGroup ? row.VariationGroup->Name : "", y, width);
        float x = kMargin;
        for (size_t t = 0; t < row.items.size(); ++t) {
            const auto& v = row.items[t];
            TileContent tile;
            tile.title = v->Name;
            tile.price = Euro(v->AppPrice);
            tile.picture = v->Picture;
            tile.selected = row.selected == static_cast<int>(t);
            tile.none = v->IsNullVariation();
            Button& b = MakeTile(card.Object(), tile, x, y + kRowLabel);
            tileClicks_.push_back(b.onClick.Add([self, r, t] {
                UI_TenantChoicePanel* p = self.Get();
                if (TenantConfig* c = p ? p->config_.Get() : nullptr) c->SelectTile(r, t);
            }));
            x += kTileWidth + kTileGap;
            ++tiles_;
        }
        y += rowHeight;
    }
    if (UI_TenantProductOptionGroup* group = config->OptionGroup()) {
        RowLabel(card.Object(), group->txtName, y, width);
        float x = kMargin;
        const auto& entries = group->Items();
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& entry = entries[i];
            TileContent tile;
            auto record = entry.IsNone() ? nullptr : ProductCatalogue::Instance().FindProductMetaDataByID(entry.Option.ID);
            tile.none = !record;
            tile.title = entry.txtTitle;
            tile.picture = record ? record->Picture() : nullptr;
            tile.price = entry.txtPrice;
            tile.selected = entry.IsSelected;
            Button& b = MakeTile(card.Object(), tile, x, y + kRowLabel);
            b.interactable = !entry.IsSelected && !group->IsSwapping();
            tileClicks_.push_back(b.onClick.Add([self, i] {
                UI_TenantChoicePanel* p = self.Get();
                if (TenantConfig* c = p ? p->config_.Get() : nullptr) c->SelectOption(i);
            }));
            x += kTileWidth + kTileGap;
            ++tiles_;
        }
    }
}

}  // namespace Velto::UI
