/*
 * Draws the design choice as a card and passes clicks back to TenantBlueprintSelectionScreen.
 * Build puts the screen on the root and the view on a canvas beneath it, joined by the screen's
 * Changed signal. On Changed the view discards the whole card and lays it out anew from the
 * screen's items and okInteractable, so it keeps no selection of its own. A click on an entry thus
 * shows only after the screen has handled it and invoked Changed.
 */
#include "tenant/TenantBlueprintSelectionView.h"

#include <algorithm>
#include <string>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIBuild.h"
#include "tenant/TenantBlueprintSelectionScreen.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;

namespace {
constexpr Platform::Color kSoft{0.86f, 0.91f, 0.98f, 1.0f};
}

TenantBlueprintSelectionScreen& UI_TenantBlueprintSelectionView::Build(Platform::SceneObject& root) {
    Platform::SceneObject& canvas = Build::CanvasRoot(root.GetEngine(), "BlueprintCanvas", 12);
    canvas.GetTransform().SetParent(&root.GetTransform());
    auto& screen = root.AddComponent<TenantBlueprintSelectionScreen>();
    auto& view = canvas.AddComponent<UI_TenantBlueprintSelectionView>();
    view.screen_ = screen.MakeRef<TenantBlueprintSelectionScreen>();
    auto self = view.MakeRef<UI_TenantBlueprintSelectionView>();
    // Build draws nothing itself; the first card appears with the first Changed that finds
    // entries.
    view.changed_ = screen.Changed.Add([self] {
        if (UI_TenantBlueprintSelectionView* v = self.Get()) v->Refresh();
    });
    return screen;
}

void UI_TenantBlueprintSelectionView::OnDestroy() {
    changed_.Disconnect();
    clicks_.clear();
}

void UI_TenantBlueprintSelectionView::Refresh() {
    if (Platform::SceneObject* old = content_.Get()) {
        // Hidden first, so the old card cannot show beside the new one even if its removal takes
        // effect later.
        old->SetActive(false);
        Object().GetEngine().Destroy(*old);
    }
    content_ = {};
    clicks_.clear();
    TenantBlueprintSelectionScreen* s = screen_.Get();
    // Until the configuration has brought entries there is no card at all.
    if (!s || s->items.empty()) return;
    Canvas* canvas = Object().GetComponent<Canvas>();
    const Vector2 size = canvas ? canvas->Size() : Vector2(1080, 1920);
    const bool wide = size.x > size.y;
    // Leaves 48 units at each side: 1080 gives 984 in portrait. A landscape card stops at 1500.
    const float width = wide ? std::min(1500.0f, size.x - 96) : size.x - 96;
    const size_t n = s->items.size();
    const float entryHeight = 150;
    // Landscape uses as many columns as there are designs, up to four, so two designs share the
    // full width. Portrait stacks them in one column.
    const float columns = wide ? static_cast<float>(std::min<size_t>(n, 4)) : 1.0f;
    // Rounds up: five designs in landscape give (5 + 3) / 4 = 2 rows.
    const size_t rows = wide ? (n + 3) / 4 : n;
    // Title area, rows of 170 with their gap, then 40 above the buttons, 112 for them and 40
    // below. Three designs in portrait give 130 + 510 + 192 = 832.
    const float height = 130 + static_cast<float>(rows) * (entryHeight + 20) + 40 + 112 + 40;

    Image& card = Build::Panel(Object(), "BlueprintCard", {0.5f, 0}, {0, 48}, {width, height}, Style::Surface, 44);
    // With the pivot at the bottom centre the card grows upwards from 48 units above the canvas
    // edge.
    card.Rect()->pivot = {0.5f, 0};
    content_ = card.Object().MakeRef();
    Text& title = Build::Label(card.Object(), "BlueprintTitle", "Kies een opstelling", 48, TextAnchor::MiddleLeft);
    title.Rect()->anchorMin = {0, 1};
    title.Rect()->anchorMax = {1, 1};
    title.Rect()->pivot = {0, 1};
    title.Rect()->anchoredPosition = {48, -36};
    // The anchors span the card's width, so -96 takes 48 off each side.
    title.Rect()->sizeDelta = {-96, 70};
    title.wrap = false;

    auto self = MakeRef<UI_TenantBlueprintSelectionView>();
    const float gap = 24;
    // Takes off the side margins and the gaps between columns: 1500 wide with four columns gives
    // (1500 - 96 - 72) / 4 = 333.
    const float entryWidth = (width - 96 - gap * (columns - 1)) / columns;
    for (size_t i = 0; i < n; ++i) {
        const UI_TenantBlueprintSelectionItem& item = *s->items[i];
        const float col = wide ? static_cast<float>(i % 4) : 0.0f;
        const float row = wide ? static_cast<float>(i / 4) : static_cast<float>(i);
        Platform::Color back = item.selectedImg ? kSoft : Style::FieldBack;
        Image& entry = Build::Panel(card.Object(), "Design-" + std::to_string(i), {0, 1}, {0, 0},
                                    {entryWidth, entryHeight}, back, 28);
        entry.Rect()->pivot = {0, 1};
        // Measured from the card's top-left corner, with y negative downwards. In landscape, index
        // 5 is column 1, row 1; at width 333 it sits at (405, -300).
        entry.Rect()->anchoredPosition = {48 + col * (entryWidth + gap), -(130 + row * (entryHeight + 20))};
        if (item.selectedImg) {
            Image& edge = Build::Panel(entry.Object(), "Selected", {0, 0.5f}, {0, 0}, {12, entryHeight - 40},
                                       Style::Primary, 6);
            edge.Rect()->pivot = {0, 0.5f};
            edge.Rect()->anchoredPosition = {14, 0};
            // Keeps the stripe from catching taps meant for the entry beneath it.
            edge.raycastTarget = false;
            Text& tick = Build::Label(entry.Object(), "Tick", "\u2713", 52, TextAnchor::MiddleRight, Style::Primary);
            tick.Rect()->Stretch(0, 0, 28, 0);
        }
        Text& name = Build::Label(entry.Object(), "Title", item.titleField, 42, TextAnchor::MiddleLeft,
                                  item.selectedImg ? Style::Primary : Style::Ink);
        // Name and price meet 67.5 units above the entry's bottom edge (0.45 of 150); the 80 at
        // the right leaves room for the tick.
        name.Rect()->Stretch(48, entryHeight * 0.45f, 80, 16);
        name.wrap = false;
        name.bestFit = true;
        name.resizeTextMaxSize = 42;
        name.resizeTextMinSize = 24;
        Text& price = Build::Label(entry.Object(), "Price", item.priceField.empty() ? "Geen meerprijs" : item.priceField,
                                   32, TextAnchor::MiddleLeft, Style::MutedInk);
        price.Rect()->Stretch(48, 16, 80, entryHeight * 0.55f);
        price.wrap = false;
        auto& button = entry.Object().AddComponent<Button>();
        button.targetGraphic = &entry;
        // Has to match the panel's own colour, or the button's tint would hide which entry is
        // selected.
        button.normalColor = back;
        button.pressedColor = kSoft;
        // Captures the index rather than the entry: ChooseEntry can lead to Changed and so to a
        // Refresh that replaces this card while the click is still being handled.
        clicks_.push_back(button.onClick.Add([self, i] {
            UI_TenantBlueprintSelectionView* v = self.Get();
            if (TenantBlueprintSelectionScreen* sc = v ? v->screen_.Get() : nullptr) sc->ChooseEntry(i);
        }));
    }
    Button& cancel = Build::MakeButton(card.Object(), "BtnBlueprintCancel", "Annuleren", {0, 0}, {48, 40}, {360, 112},
                                       Style::Secondary, Style::Ink);
    cancel.targetGraphic->Rect()->pivot = {0, 0};
    Button& ok = Build::MakeButton(card.Object(), "BtnBlueprintOk", "OK", {1, 0}, {-48, 40}, {360, 112});
    ok.targetGraphic->Rect()->pivot = {1, 0};
    // Read only during a rebuild, so a change of okInteractable shows once the screen invokes
    // Changed.
    ok.interactable = s->okInteractable;
    clicks_.push_back(cancel.onClick.Add([self] {
        UI_TenantBlueprintSelectionView* v = self.Get();
        if (TenantBlueprintSelectionScreen* sc = v ? v->screen_.Get() : nullptr) sc->CancelClicked();
    }));
    clicks_.push_back(ok.onClick.Add([self] {
        UI_TenantBlueprintSelectionView* v = self.Get();
        if (TenantBlueprintSelectionScreen* sc = v ? v->screen_.Get() : nullptr) sc->OkClicked();
    }));
}

}  // namespace Velto::UI
