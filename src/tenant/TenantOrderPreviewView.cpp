/*
 * Draws the order preview as a card that is thrown away and built again on each Refresh. Build
 * attaches the component, subscribes it to the config's Changed signal and draws once. Taps go
 * back through the config to the preview's own items, so the view keeps no copy of prices or
 * selection, only references, connections and a line count.
 */
#include "tenant/TenantOrderPreviewView.h"

#include <algorithm>
#include <string>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIBuild.h"
#include "tenant/TenantConfig.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;

namespace {

// Puts a label in its place and turns wrapping off, so that long names do not spill into a second
// line.
Text& Place(Text& t, Platform::Vector2 anchorMin, Platform::Vector2 anchorMax, Platform::Vector2 pivot,
            Platform::Vector2 position, Platform::Vector2 size) {
    t.Rect()->anchorMin = anchorMin;
    t.Rect()->anchorMax = anchorMax;
    t.Rect()->pivot = pivot;
    t.Rect()->anchoredPosition = position;
    t.Rect()->sizeDelta = size;
    t.wrap = false;
    return t;
}

}  // namespace

UI_TenantOrderPreviewView& UI_TenantOrderPreviewView::Build(Platform::SceneObject& canvas, TenantConfig& config) {
    auto& view = canvas.AddComponent<UI_TenantOrderPreviewView>();
    view.config_ = config.MakeRef<TenantConfig>();
    // The handlers capture this reference instead of a pointer, so a signal that arrives after the
    // view is gone does nothing.
    auto self = view.MakeRef<UI_TenantOrderPreviewView>();
    view.changed_ = config.Changed.Add([self] {
        if (UI_TenantOrderPreviewView* v = self.Get()) v->Refresh();
    });
    view.Refresh();
    return view;
}

void UI_TenantOrderPreviewView::OnDestroy() {
    changed_.Disconnect();
    clicks_.clear();
}

void UI_TenantOrderPreviewView::Refresh() {
    if (Platform::SceneObject* old = root_.Get()) {
        // Hidden at once, so the old card does not show beside the new one whenever Destroy takes
        // effect.
        old->SetActive(false);
        if (Platform::Engine* engine = Platform::Engine::Current()) engine->Destroy(*old);
    }
    // Reset before the early return below, so a hidden preview leaves no card, no connections and
    // a line count of 0.
    root_ = {};
    clicks_.clear();
    lines_ = 0;
    TenantConfig* config = config_.Get();
    if (!config || !config->IsShowingOrderPreview() || !config->OrderPreview().IsShown()) return;
    UI_TenantOrderPreview& preview = config->OrderPreview();

    Image& backdrop = Build::Panel(Object(), "OrderPreview", {0.5f, 0.5f}, {0, 0}, {0, 0}, Style::Backdrop, 0);
    backdrop.Rect()->Stretch();
    root_ = backdrop.Object().MakeRef();
    // Portrait: one column of lines; a landscape screen too low for them gets two columns.
    Vector2 screen{1080, 1920};
    // Without a canvas, or with one no wider than 1, the portrait size above stays in use.
    if (const Canvas* c = Object().GetComponentInParent<Canvas>(); c && c->Size().x > 1) screen = c->Size();
    const auto& items = preview.OrderList();
    const bool wide = screen.x > screen.y;
    // The 150 above and 270 below the lines count too. On a 1920 by 1080 screen the limit is 1032:
    // five lines need 980 and fit in one column, six need 1092 and get two.
    const size_t columns = wide && 150 + items.size() * kLineHeight + 270 > screen.y - 48 ? 2 : 1;
    // Rounds up, so seven lines in two columns split into four and three.
    const size_t perColumn = (items.size() + columns - 1) / columns;
    const float columnWidth = std::min(screen.x - 96, 984.0f);
    const float width = columns == 2 ? std::min(screen.x - 96, 2 * columnWidth) : columnWidth;
    // At a screen width of 1920, two columns give a card of 1824 and lines of (1824 - 64 - 24) / 2
    // = 868.
    const float lineWidth = (width - 64 - (columns - 1) * 24) / static_cast<float>(columns);
    const float height = 170 + perColumn * kLineHeight + 270;
    Image& card = Build::Panel(backdrop.Object(), "Card", {0.5f, 0.5f}, {0, 0}, {width, height}, Style::Surface,
                               Style::Radius);
    Place(Build::Label(card.Object(), "Title", "Uw keuzes", 52, TextAnchor::MiddleLeft, Style::Ink), {0, 1}, {1, 1},
          {0, 1}, {48, -40}, {-96, 80});

    float y = 150;
    auto self = MakeRef<UI_TenantOrderPreviewView>();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (columns == 2 && i == perColumn) y = 150;
        const float x = 32 + static_cast<float>(i / std::max<size_t>(1, perColumn)) * (lineWidth + 24);
        Image& row = Build::Panel(card.Object(), "Line " + item.titleField, {0, 1}, {x, -y}, {lineWidth, kLineHeight - 12},
                                  item.isProductSelected ? Platform::Color(0.88f, 0.93f, 1.0f, 1) : Style::FieldBack, 24);
        Place(Build::Label(row.Object(), "Title", item.titleField, 38, TextAnchor::MiddleLeft, Style::Ink), {0, 1},
              {0.65f, 1}, {0, 1}, {28, -10}, {-28, 50});
        // Trailing line breaks go first, so that "Eik\nWit\n" becomes "Eik, Wit" without a comma
        // at the end.
        std::string detail = item.variationField;
        while (!detail.empty() && detail.back() == '\n') detail.pop_back();
        for (auto& c : detail)
            if (c == '\n') c = '\x1f';
        std::string joined;
        for (char c : detail) joined += c == '\x1f' ? std::string(", ") : std::string(1, c);
        Place(Build::Label(row.Object(), "Detail", joined, 28, TextAnchor::MiddleLeft, Style::MutedInk), {0, 0},
              {0.65f, 0}, {0, 0}, {28, 8}, {-28, 40});
        // Relies on the "PRIJS : " prefix set by the item's Init: the colon and the space after it
        // are skipped, leaving the amount.
        Place(Build::Label(row.Object(), "Price", item.priceField.substr(item.priceField.find(':') + 2), 38,
                           TextAnchor::MiddleRight, Style::Ink),
              {0.6f, 0}, {1, 1}, {1, 0.5f}, {-28, 0}, {-28, 0});
        if (item.line.product.Get()) {
            auto& button = row.Object().AddComponent<Button>();
            clicks_.push_back(button.onClick.Add([self, i] {
                UI_TenantOrderPreviewView* v = self.Get();
                TenantConfig* c = v ? v->config_.Get() : nullptr;
                // The list may have been refilled since this row was drawn, so the index is
                // checked again.
                if (!c || i >= c->OrderPreview().OrderList().size()) return;
                c->OrderPreview().OrderList()[i].Click();
                // Must stay the last step, as it clears clicks_, which holds this handler's own
                // connection.
                v->Refresh();
            }));
        }
        y += kLineHeight;
        ++lines_;
    }
    // Taken from the fuller first column, because the loop ends in the shorter one. With seven
    // lines it stops at 486, while the first column reaches 598.
    y = 150 + perColumn * kLineHeight;
    Image& rule = Build::Panel(card.Object(), "Rule", {0.5f, 1}, {0, -(y + 10)}, {width - 64, 3}, Style::Secondary, 0);
    rule.raycastTarget = false;
    Place(Build::Label(card.Object(), "Total", preview.totalPriceField, 48, TextAnchor::MiddleRight, Style::Primary),
          {0, 1}, {1, 1}, {1, 1}, {-48, -(y + 36)}, {-96, 80});
    Button& close = Build::MakeButton(card.Object(), "BtnClosePreview", "Sluiten", {0.5f, 0}, {0, 36}, {360, 104},
                                      Style::Secondary, Style::Ink);
    // Only changes the config; the card itself goes at the next Refresh.
    clicks_.push_back(close.onClick.Add([self] {
        UI_TenantOrderPreviewView* v = self.Get();
        if (TenantConfig* c = v ? v->config_.Get() : nullptr) c->HideOrderPreview();
    }));
}

}  // namespace Velto::UI
