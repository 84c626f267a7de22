/*
 * Draws the room's column of round buttons and keeps it in step with the configuration. Build
 * attaches the view and subscribes it to the configuration's change signal; each change runs
 * Refresh, which throws the whole column away and builds it again from the current state. Buttons
 * therefore never need updating in place, and their click handlers reach the configuration through
 * references that are checked at the moment of the tap.
 */
#include "tenant/TenantRoomButtons.h"

#include <string>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/UIBuild.h"
#include "tenant/TenantConfig.h"

namespace Velto::UI {

using namespace Platform::UI;

namespace {

// A round button with its glyph and a caption under it; `top` is the distance of its top edge
// from the top of the screen.
Button& RoundButton(Platform::SceneObject& parent, const std::string& name, const std::string& glyph,
                    const std::string& caption, float top, bool filled) {
    const float d = UI_TenantRoomButtons::kDiameter;
    // With a diameter of 116 the slot is 176 wide and 162 high: the button fills the top 116 units
    // and the remaining 46 leave room for the caption. The top-left pivot makes the position {56,
    // -top} refer to the slot's corner.
    RectTransform& slot = Build::Node(parent, name + "Slot", {0, 1}, {56, -top}, {d + 60, d + 46});
    slot.pivot = {0, 1};
    Button& b = Build::MakeButton(slot.Object(), name, glyph, {0.5f, 1}, {0, 0}, {d, d},
                                  filled ? Style::Primary : Style::Surface, filled ? Style::Surface : Style::Primary);
    b.Object().GetComponent<RectTransform>()->pivot = {0.5f, 1};
    b.targetGraphic->cornerRadius = d * 0.5f;
    if (Text* t = b.Label()) {
        t->fontSize = d * 0.34f;
        t->resizeTextMaxSize = d * 0.34f;
    }
    Text& cap = Build::Label(slot.Object(), name + "Caption", caption, 28, TextAnchor::LowerCenter, Style::Ink);
    cap.Rect()->Stretch(0, 0, 0, 0);
    // The caption is stretched over the whole slot, button included, so it must not catch the taps
    // meant for the button.
    cap.raycastTarget = false;
    return b;
}

}  // namespace

UI_TenantRoomButtons& UI_TenantRoomButtons::Build(Platform::SceneObject& canvas, TenantConfig& config) {
    auto& view = canvas.AddComponent<UI_TenantRoomButtons>();
    view.config_ = config.MakeRef<TenantConfig>();
    auto self = view.MakeRef<UI_TenantRoomButtons>();
    // The handler holds a reference and looks the view up on each change, so a view that is gone
    // is skipped.
    view.changed_ = config.Changed.Add([self] {
        if (UI_TenantRoomButtons* v = self.Get()) v->Refresh();
    });
    view.Refresh();
    return view;
}

void UI_TenantRoomButtons::OnDestroy() {
    changed_.Disconnect();
    clicks_.clear();
}

void UI_TenantRoomButtons::Refresh() {
    if (Platform::SceneObject* old = root_.Get()) {
        // Switched off before it is destroyed, so the old column cannot show or be tapped beside
        // the new one.
        old->SetActive(false);
        Object().GetEngine().Destroy(*old);
    }
    root_ = {};
    clicks_.clear();
    TenantConfig* config = config_.Get();
    // Leaves without a column, with root_ and clicks_ already empty, until a later refresh finds
    // the preview closed.
    if (!config || config->Failed() || config->IsShowingOrderPreview()) return;
    RectTransform& root = Build::Node(Object(), "RoomButtons", {0, 0}, {0, 0}, {0, 0});
    root.Stretch();
    root_ = root.Object().MakeRef();
    auto self = MakeRef<UI_TenantRoomButtons>();
    // Wraps an action so that it runs only if both the view and its configuration still exist when
    // the button is tapped.
    auto with = [self](auto action) {
        return [self, action] {
            UI_TenantRoomButtons* v = self.Get();
            if (TenantConfig* c = v ? v->config_.Get() : nullptr) action(*c);
        };
    };
    // Under the main menu's row (its buttons and captions end about 250 units down).
    float top = 300;
    // A step of 186 puts the buttons at 300, 486 and 672, with 24 units between one slot of 162
    // and the next.
    const float step = kDiameter + 70;
    const bool prices = config->IsShowingProductPrices();
    // The handler captures the state the button was drawn with, so a tap asks for the opposite of
    // what the resident sees.
    clicks_.push_back(RoundButton(root.Object(), "BtnPrices", "\u20AC", "Prijzen", top, prices)
                          .onClick.Add(with([prices](TenantConfig& c) { c.ShowProductPrices(!prices); })));
    top += step;
    clicks_.push_back(RoundButton(root.Object(), "BtnOrderPreview", "\u2630", "Overzicht", top, false)
                          .onClick.Add(with([](TenantConfig& c) { c.ShowOrderPreview(); })));
    if (config->IsEditable()) {
        top += step;
        clicks_.push_back(RoundButton(root.Object(), "BtnVR", "VR", "VR", top, config->IsInVR())
                              .onClick.Add(with([](TenantConfig& c) { c.VRButtonClicked(); })));
    }
}

}  // namespace Velto::UI
