#include "tenant/TenantChoicePanel.h"

#include <algorithm>
#include <string>

#include "catalogue/ProductCatalogue.h"
#include "core/Formatter.h"
#include "core/UserNotice.h"
#include "data/Variation.h"
#include "data/Product.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Texture.h"
#include "platform/ui/Canvas.h"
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

// One tile at (x, y) from the card's top-left corner, `w` x `h` canvas units; returns its button.
Button& MakeTile(Platform::SceneObject& parent, const TileContent& tile, float x, float y, float w, float h) {
    const float k = h / UI_TenantChoicePanel::kTileHeight;  // the tile's parts follow its size
    // Text keeps a readable size however small the tile gets.
    const float t = std::max(24.0f, 30 * k), pt = std::max(24.0f, 28 * k);
    // The frame: accent blue when chosen, a faint line otherwise.
    Image& frame = Build::Panel(parent, "Tile " + tile.title, {0, 1}, {x, -y}, {w, h},
                                tile.selected ? Style::Primary : Style::Secondary, 30 * k);
    Image& inner = Build::Panel(frame.Object(), "Inner", {0.5f, 0.5f}, {0, 0}, {w - 12, h - 12}, Style::Surface, 25 * k);
    inner.raycastTarget = false;
    // The picture takes what the two text lines leave.
    const float pictureH = h - 12 - 24 * k - (12 * k + pt + 10) - (t + 12);
    Image& picture = Build::Panel(inner.Object(), "Picture", {0.5f, 1}, {0, -12 * k}, {w - 36 * k, pictureH},
                                  kPlaceholder, 18 * k);
    picture.raycastTarget = false;
    // A tile too low for a picture shows its name and price only.
    if (pictureH < 30) picture.Object().SetActive(false);
    if (tile.picture && !tile.none) {
        picture.sprite = tile.picture;
        picture.color = Style::Surface;  // a picture is shown untinted
    }
    if (!tile.picture || tile.none) {
        Text& mark = Build::Label(picture.Object(), "Mark", tile.none ? "Geen" : "", 34 * k, TextAnchor::MiddleCenter,
                                  Style::MutedInk);
        mark.Rect()->Stretch();
    }
    Text& title = Build::Label(inner.Object(), "Title", tile.none ? "Geen" : tile.title, t, TextAnchor::MiddleCenter,
                               Style::Ink);
    title.Rect()->anchorMin = {0, 0};
    title.Rect()->anchorMax = {1, 0};
    title.Rect()->pivot = {0.5f, 0};
    title.Rect()->anchoredPosition = {0, 12 * k + pt + 10};
    title.Rect()->sizeDelta = {-16, t + 12};
    title.bestFit = true;
    title.resizeTextMinSize = 20;
    title.resizeTextMaxSize = t;
    title.wrap = false;
    Text& price = Build::Label(inner.Object(), "Price", tile.price, pt, TextAnchor::MiddleCenter,
                               tile.selected ? Style::Primary : Style::MutedInk);
    price.Rect()->anchorMin = {0, 0};
    price.Rect()->anchorMax = {1, 0};
    price.Rect()->pivot = {0.5f, 0};
    price.Rect()->anchoredPosition = {0, 12 * k};
    price.Rect()->sizeDelta = {-20, pt + 8};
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

std::shared_ptr<Platform::Texture> UI_TenantChoicePanel::PictureOf(Data::VariationGroup& group, Data::VariationData& v) {
    if (group.Type != Data::VariationType::subProduct || v.SubProductID.empty()) return v.Picture;
    // A sub-product choice shows the sub-product's own picture, fetched when it has none yet.
    auto record = ProductCatalogue::Instance().FindProductMetaDataByID(v.SubProductID);
    if (!record) {
        if (reported_.insert(v.SubProductID).second)
            Velto::UserNotice::ShowMessage("Foutmelding ", "Kan subproduct met " + v.SubProductID + " niet vinden", {},
                                           "OK");
        return nullptr;
    }
    auto picture = record->Picture();
    if (!picture) pending_.push_back(record);
    return picture;
}

void UI_TenantChoicePanel::Update() {
    // A picture that arrives while the panel is open is shown at once.
    for (const auto& weak : pending_)
        if (auto record = weak.lock(); record && record->HasPicture()) {
            Refresh();
            return;
        }
}

void UI_TenantChoicePanel::Refresh() {
    if (Platform::SceneObject* old = card_.Get()) {
        old->SetActive(false);
        if (Platform::Engine* engine = Platform::Engine::Current()) engine->Destroy(*old);
    }
    card_ = {};
    tiles_ = 0;
    top_ = 0;
    lineEnd_ = {0, 0};
    pending_.clear();
    tileClicks_.clear();
    TenantConfig* config = config_.Get();
    Velto::Product* product = config ? config->PanelProduct() : nullptr;
    if (!config || !config->IsShowingTenantChoices() || !product) return;

    // Phone and tablet in portrait: a card along the bottom, tiles in lines across it. Landscape
    // (tablet, desktop): a column at the right, three tiles a line, the room free beside it.
    // Tiles shrink (to no less than kMinTileHeight) until the card fits the screen's height.
    const Vector2 screen = CanvasSizeOf(Object());
    const bool wide = screen.x > screen.y;
    const float label = wide ? 50.0f : kRowLabel;  // a row's name above its tiles
    const auto& rows = config->Rows();
    UI_TenantProductOptionGroup* group = config->OptionGroup();
    std::vector<size_t> counts;
    for (const auto& row : rows) counts.push_back(row.items.size());
    if (group) counts.push_back(group->Items().size());
    float tileH = kTileHeight, tileW = kTileWidth, width = 0, height = 0;
    size_t perLine = 1;
    for (;;) {
        width = wide ? 2 * kMargin + 3 * tileW + 2 * kTileGap : std::min(screen.x - 2 * kEdge, 1400.0f);
        // In portrait three tiles share the card's width, so long names fit.
        if (!wide) tileW = std::clamp((width - 2 * kMargin - 2 * kTileGap) / 3, tileW, 320.0f);
        perLine = std::max<size_t>(1, static_cast<size_t>((width - 2 * kMargin + kTileGap) / (tileW + kTileGap)));
        // The main menu's row runs along the top left: a column that reaches under it stays below.
        const bool underMenu = wide && screen.x - kEdge - width < kMenuRight;
        const float available = wide ? screen.y - 2 * kEdge - (underMenu ? kMenuBottom : 0) : screen.y * 0.7f;
        size_t lines = 0;
        for (size_t n : counts) lines += std::max<size_t>(1, (n + perLine - 1) / perLine);
        height = kHeader + counts.size() * label + lines * (tileH + kTileGap) + 16;
        // Landscape screens are low: their tiles may get smaller, but not narrower, than a phone's.
        const float minHeight = wide ? kMinWideTileHeight : kMinTileHeight;
        if (height <= available || tileH <= minHeight) break;
        tileH = std::max(minHeight, tileH - 10);
        tileW = wide ? std::max(tileH * kTileWidth / kTileHeight, 240.0f) : tileH * kTileWidth / kTileHeight;
    }

    const Vector2 anchor = wide ? Vector2(1, 0) : Vector2(0.5f, 0);
    const Vector2 at = wide ? Vector2(-kEdge, kEdge) : Vector2(0, kEdge);
    lineEnd_ = wide ? Vector2(screen.x - kEdge - width, kEdge + height * 0.5f) : Vector2(screen.x * 0.5f, kEdge + height);
    Image& card = Build::Panel(Object(), "ChoicePanel", anchor, at, {width, height}, Style::Surface, Style::Radius);
    card_ = card.Object().MakeRef();
    top_ = kEdge + height;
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
    float y = kHeader - 10;
    // One group's tiles, `perLine` to a line.
    auto lay = [&](size_t count, auto&& make) {
        for (size_t t = 0; t < count; ++t) {
            const float x = kMargin + static_cast<float>(t % perLine) * (tileW + kTileGap);
            const float top = y + label + static_cast<float>(t / perLine) * (tileH + kTileGap);
            make(t, x, top);
            ++tiles_;
        }
        y += label + std::max<size_t>(1, (count + perLine - 1) / perLine) * (tileH + kTileGap);
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        RowLabel(card.Object(), row.VariationGroup ? row.VariationGroup->Name : "", y, width);
        lay(row.items.size(), [&](size_t t, float x, float top) {
            const auto& v = row.items[t];
            TileContent tile;
            tile.title = v->Name;
            tile.price = Euro(v->AppPrice);
            tile.picture = row.VariationGroup ? PictureOf(*row.VariationGroup, *v) : v->Picture;
            tile.selected = row.selected == static_cast<int>(t);
            tile.none = v->IsNullVariation();
            Button& b = MakeTile(card.Object(), tile, x, top, tileW, tileH);
            tileClicks_.push_back(b.onClick.Add([self, r, t] {
                UI_TenantChoicePanel* p = self.Get();
                if (TenantConfig* c = p ? p->config_.Get() : nullptr) c->SelectTile(r, t);
            }));
        });
    }
    if (group) {
        RowLabel(card.Object(), group->txtName, y, width);
        const auto& entries = group->Items();
        lay(entries.size(), [&](size_t i, float x, float top) {
            const auto& entry = entries[i];
            TileContent tile;
            auto record = entry.IsNone() ? nullptr : ProductCatalogue::Instance().FindProductMetaDataByID(entry.Option.ID);
            tile.none = !record;
            tile.title = entry.txtTitle;
            tile.picture = record ? record->Picture() : nullptr;
            if (record && !tile.picture) pending_.push_back(record);
            tile.price = entry.txtPrice;
            tile.selected = entry.IsSelected;
            Button& b = MakeTile(card.Object(), tile, x, top, tileW, tileH);
            b.interactable = !entry.IsSelected && !group->IsSwapping();
            tileClicks_.push_back(b.onClick.Add([self, i] {
                UI_TenantChoicePanel* p = self.Get();
                if (TenantConfig* c = p ? p->config_.Get() : nullptr) c->SelectOption(i);
            }));
        });
    }
}

}  // namespace Velto::UI
