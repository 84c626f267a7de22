// The main menu's looks: a row of round buttons along the top (centred on a phone, from the
// left on a wide screen), each with a caption under it and its option panel, a rounded card,
// unfolding below it. The cost button shows the running total as its caption.
#include "core/Flow.h"
#include "platform/SceneObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UIBuild.h"
#include "shell/MainMenu.h"
#include "shell/MainMenuButtons.h"
#include "shell/ShellLook.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;

namespace {

constexpr float kDiameter = 132;
// From one slot's left edge to the next; with circles of 132 this leaves gaps of 36.
constexpr float kStep = 168;
constexpr float kPanelWidth = 440;

// Pointers to the parts of one button. The objects belong to the scene, so a Slot may be a
// short-lived local.
struct Slot {
    RectTransform* root;
    Button* circle;
    Text* glyph;
    Text* caption;
};

// Builds ring, circle and caption for the place `index` counted from the left, starting at 0.
// Index 2 has its centre at 2 * 168 + 66 = 402 and its left edge at 336.
Slot MakeSlot(Platform::SceneObject& row, const std::string& name, const std::string& glyph, const std::string& caption,
              int index) {
    RectTransform& root = Build::Node(row, name, {0, 1}, {index * kStep + kDiameter / 2, -kDiameter / 2},
                                      {kDiameter, kDiameter + 56});
    root.pivot = {0.5f, 0.5f};
    // Replaces the height given above: the slot is 188 high with its pivot in the middle, so -94
    // puts its top edge on the row's top edge.
    root.anchoredPosition.y = -(kDiameter + 56) / 2;
    // A soft ring behind the circle lifts it off the 3D view.
    Image& halo = Build::Panel(root.Object(), name + "Halo", {0.5f, 1}, {0, 6}, {kDiameter + 12, kDiameter + 12},
                               {1, 1, 1, 0.85f}, (kDiameter + 12) / 2);
    // Hung from the top like the circle. Being 12 wider and raised by 6, the ring shows 6 on every
    // side.
    halo.Rect()->pivot = {0.5f, 1};
    // The ring must not catch taps; only the circle is the button.
    halo.raycastTarget = false;
    Button& b = Shell::RoundButton(root.Object(), name + "Circle", glyph, {0.5f, 1}, {0, 0}, kDiameter);
    b.targetGraphic->Rect()->pivot = {0.5f, 1};
    Text& cap = Build::Label(root.Object(), name + "Caption", caption, 28, TextAnchor::LowerCenter, Style::Ink);
    // The caption gets the 50 units below the circle and may reach 30 past the slot on both sides.
    // Longer text stays on one line and shrinks from 28 down to 18.
    cap.Rect()->Stretch(-30, 0, -30, kDiameter + 6);
    cap.wrap = false;
    cap.bestFit = true;
    cap.resizeTextMinSize = 18;
    cap.resizeTextMaxSize = 28;
    return {&root, &b, b.Label(), &cap};
}

// The option card under a slot, with the show/hide animator on it.
Image& MakePanel(Slot& slot, float height, bool alignRight) {
    Image& panel = Build::Panel(slot.root->Object(), "OptionPanel", {0.5f, 0}, {0, -16}, {kPanelWidth, height},
                                Style::Surface, 32);
    // With a width of 440, a pivot of 0.15 puts the left edge 66 left of the slot's centre, in
    // line with the circle's edge. 0.85 does the same on the right, and the card then extends to
    // the left.
    panel.Rect()->pivot = {alignRight ? 0.85f : 0.15f, 1};
    // Must be there before SingleButton and StackButton fetch it from the panel.
    panel.Object().AddComponent<CanvasGroup>();
    panel.Object().AddComponent<Platform::Animator>().SetController(Platform::AnimatorController::Load("window"));
    return panel;
}

UI_MainMenuButton& SingleButton(Platform::SceneObject& row, const std::string& name, const std::string& glyph,
                                const std::string& caption, const std::string& option, int index) {
    Slot slot = MakeSlot(row, name, glyph, caption, index);
    // The option is 104 high, which leaves 16 above and below it.
    Image& panel = MakePanel(slot, 136, false);
    Button& opt = Build::MakeButton(panel.Object(), name + "Option", option, {0.5f, 0.5f}, {0, 0},
                                    {kPanelWidth - 40, 104}, Style::Secondary, Style::Ink);
    opt.targetGraphic->cornerRadius = 28;
    // The component sits on the panel, not on the slot, because ButtonRoot takes the panel's
    // parent as the whole button.
    auto& b = panel.Object().AddComponent<UI_MainMenuButton>();
    b.btnSelect = slot.circle;
    b.btnOption = &opt;
    b.txtTitle = slot.caption;
    b.canvasGroup = panel.Object().GetComponent<CanvasGroup>();
    return b;
}

UI_MainMenuStackButton& StackButton(Platform::SceneObject& row, const std::string& name, const std::string& glyph,
                                    const std::string& caption, int index, bool alignRight) {
    Slot slot = MakeSlot(row, name, glyph, caption, index);
    Image& panel = MakePanel(slot, 380, alignRight);
    RectTransform& view = Build::Node(panel.Object(), "OptionView", {0.5f, 0.5f}, {0, 0}, {0, 0});
    // Insets of 20 leave a view of 400 by 340, enough for three rows of 104 with gaps of 12 (336);
    // further rows are reached by scrolling.
    view.Stretch(20, 20, 20, 20);
    view.Object().AddComponent<RectMask>();
    // An invisible image over the whole view, so that a drag starting between two rows still has
    // something to hit.
    Image& catcher = view.Object().AddComponent<Image>();
    catcher.color = {1, 1, 1, 0};
    ScrollRect& scroll = view.Object().AddComponent<ScrollRect>();
    RectTransform& content = Build::Node(view.Object(), "Options", {0.5f, 1}, {0, 0}, {kPanelWidth - 40, 0});
    // Pinned at the top, so the content grows downwards when SetOptions raises its height from 0.
    content.pivot = {0.5f, 1};
    scroll.content = &content;
    auto& b = panel.Object().AddComponent<UI_MainMenuStackButton>();
    b.btnSelect = slot.circle;
    b.imgIcon = slot.glyph;
    b.txtTitle = slot.caption;
    b.scrollRect = &scroll;
    b.rootOptions = &content;
    b.canvasGroup = panel.Object().GetComponent<CanvasGroup>();
    return b;
}

}  // namespace

void BuildMainMenu(Platform::SceneObject& root) {
    Shell::MakeCanvas(root, 30);
    root.AddComponent<ArvoTools::Flow::FlowStateComponent>();
    Platform::SceneObject& screen = Build::ScreenRoot(root, "MainMenu");
    const bool wide = Shell::Wide();
    // Six slots: five steps and the last circle, 972 in all.
    const float rowWidth = 5 * kStep + kDiameter;
    RectTransform& row = wide ? Build::Node(screen, "MenuRow", {0, 1}, {56, -40}, {rowWidth, kDiameter + 56})
                              : Build::Node(screen, "MenuRow", {0.5f, 1}, {0, -56}, {rowWidth, kDiameter + 56});
    row.pivot = wide ? Vector2{0, 1} : Vector2{0.5f, 1};

    auto& user = SingleButton(row.Object(), "BtnUser", "\u263A", "Account", "Uitloggen", 0);
    auto& address = SingleButton(row.Object(), "BtnAddress", "\u2302", "Woning", "Naar de woning", 1);
    // The stack buttons start without options; their rows come from SetOptions.
    auto& subarea = StackButton(row.Object(), "BtnSubarea", "\u25A6", "Ruimte", 2, false);
    auto& design = StackButton(row.Object(), "BtnDesign", "\u270E", "Opstelling", 3, false);
    // Unfolds to the left: from slot 4 the card spans 364 to 804, while the other alignment would
    // reach 1112, past the row's end at 972.
    auto& save = StackButton(row.Object(), "BtnSaveConfig", "\u2713", "Opslaan", 4, true);
    // The cost button has no option card, so the bare slot is enough; its caption is the text that
    // shows the total.
    Slot cost = MakeSlot(row.Object(), "BtnCost", "\u20AC", "\u20AC 0,00", 5);

    auto& menu = screen.AddComponent<UI_MainMenu>();
    menu.canvasGroup = screen.GetComponent<CanvasGroup>();
    menu.btnUser = &user;
    menu.btnAddress = &address;
    menu.btnSubarea = &subarea;
    menu.btnDesign = &design;
    menu.btnSaveConfig = &save;
    menu.btnCost = cost.circle;
    menu.txtCost = cost.caption;
    // The flow component was put on the root above, not on the screen object that carries the
    // menu.
    menu.fsComp = root.GetComponent<ArvoTools::Flow::FlowStateComponent>();
}

}  // namespace Velto::UI
