/*
 * Unfolds and folds the option panels of the menu's round buttons and builds the rows of the stack
 * buttons. A tap on the circle leads to Show or Hide, which switch the open flag and the raycast
 * blocking at once and leave the motion to AnimatedComponent. The end of the show animation starts
 * the fold timer. Hide, OnDisable and each restart raise one shared counter, which makes timers
 * started earlier void. SetOptions replaces all rows of a stack button and passes a tapped row's
 * data on to the listeners.
 */
#include "shell/MainMenuButtons.h"

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UIBuild.h"

namespace Velto::UI {

using namespace Platform::UI;

// The widget pointers must be assigned before this call; a null one is skipped. Title and data are
// copied, so the row does not depend on the option list it was made from.
void UI_MainMenuStackItem::Init(const MainMenuStackButtonOption& option) {
    Title = option.Title;
    Data = option.Data;
    if (txtTitle) txtTitle->text = option.Title;
    if (imgIcon) {
        if (option.Icon) {
            imgIcon->sprite = option.Icon;
            imgIcon->Object().SetActive(true);
        } else {
            imgIcon->Object().SetActive(false);
            // Without an icon the title takes its place.
            if (txtTitle && txtTitle->Rect()) {
                // SetOptions leaves room for the icon with an offset of 40 and a width of -120.
                // Without the icon a row 400 wide gives its title 360 instead of 280, centred.
                txtTitle->Rect()->anchoredPosition.x = 0;
                txtTitle->Rect()->sizeDelta.x = -40;
            }
        }
    }
    if (button) {
        button->interactable = option.Interactable;
        clicked_ = button->onClick.Add([this] { OnSelected.Invoke(this); });
    }
}

// --- The panel ---

Platform::SceneObject& MainMenuPanel::ButtonRoot() const {
    // The panel hangs below the object that also holds circle and caption, so its parent stands
    // for the whole button. A panel without a parent stands for itself.
    Platform::Transform* parent = Object().GetTransform().Parent();
    return parent ? parent->Object() : Object();
}

void MainMenuPanel::SetButtonShown(bool shown) {
    // Folding comes before deactivation, so that OnFolded and a stack button's Collapsed still
    // run; OnDisable only resets the state.
    if (!shown && open_) Hide(0);
    ButtonRoot().SetActive(shown);
}

bool MainMenuPanel::IsButtonShown() const { return ButtonRoot().ActiveSelf(); }

bool MainMenuPanel::Interactable() const { return btnSelect && btnSelect->interactable; }
void MainMenuPanel::SetInteractable(bool on) {
    if (btnSelect) btnSelect->interactable = on;
}

void MainMenuPanel::Start() {
    AnimatedComponent::Start();
    if (btnSelect) connections_.push_back(btnSelect->onClick.Add([this] {
        // The flag decides, not the animation: a tap while the panel is still folding unfolds it
        // again.
        if (open_) Hide(0);
        else Show(0);
    }));
    if (!canvasGroup) canvasGroup = Object().GetComponent<CanvasGroup>();
    if (canvasGroup) {
        canvasGroup->alpha = 0;
        canvasGroup->blocksRaycasts = false;
    }
}

void MainMenuPanel::OnEnable() {
    // Folded whenever the button (re)appears.
    if (Platform::Animator* a = GetAnimator()) a->SetEnabled(false);
    if (canvasGroup) {
        canvasGroup->alpha = 0;
        canvasGroup->blocksRaycasts = false;
    }
    // The folded state is set directly rather than through Hide, so no fold notice goes out here.
    open_ = false;
}

void MainMenuPanel::OnDisable() {
    open_ = false;
    // A timer still running keeps its old number, so it cannot fold a panel that is opened after
    // the button has come back.
    ++hideGeneration_;
    isWaitingHide = false;
}

void MainMenuPanel::Show(float delay) {
    // Set before the notice, so that a listener of OnExpanded already sees this panel as open.
    open_ = true;
    if (canvasGroup) canvasGroup->blocksRaycasts = true;
    AnimatedComponent::Show(delay);
    OnExpanded.Invoke();
}

void MainMenuPanel::Hide(float delay) {
    ++hideGeneration_;
    isWaitingHide = false;
    // Hide may be called on a folded panel. The animation call is still made then, but OnFolded
    // runs only when the panel was open.
    const bool wasOpen = open_;
    open_ = false;
    if (canvasGroup) canvasGroup->blocksRaycasts = false;
    AnimatedComponent::Hide(delay);
    if (wasOpen) OnFolded();
}

void MainMenuPanel::OnShowDone() {
    AnimatedComponent::OnShowDone();
    // Counting starts after the animation, so its length does not shorten the reading time. A
    // panel folded in the meantime gets no timer.
    RestartHideTimer();
}

void MainMenuPanel::OnHideDone() {
    AnimatedComponent::OnHideDone();
    if (canvasGroup) canvasGroup->blocksRaycasts = false;
}

void MainMenuPanel::RestartHideTimer() {
    if (!open_) return;
    // Waits are not cancelled but outdated: if the end of the show takes number 1 and a scroll
    // takes number 2, the first wait wakes with 1, finds 2 and does nothing, and the second one
    // folds.
    const unsigned generation = ++hideGeneration_;
    isWaitingHide = true;
    Object().GetEngine().WaitSeconds(Token(), hideDelay, [this, generation] {
        if (generation != hideGeneration_ || !open_) return;
        isWaitingHide = false;
        Hide(0);
    });
}

// --- The single-option button ---

void UI_MainMenuButton::Start() {
    MainMenuPanel::Start();
    if (btnOption) connections_.push_back(btnOption->onClick.Add([this] {
        // Listeners hear the choice before the panel folds.
        OnOptionSelected.Invoke();
        Hide(0);
    }));
}

void UI_MainMenuButton::SetText(const std::string& text) {
    if (txtTitle) txtTitle->text = text;
}

// --- The stack button ---

void UI_MainMenuStackButton::Start() {
    MainMenuPanel::Start();
    if (scrollRect) connections_.push_back(scrollRect->onValueChanged.Add([this](Platform::Vector2) { RestartHideTimer(); }));
}

void UI_MainMenuStackButton::Hide(float delay) {
    MainMenuPanel::Hide(delay);
    // Raised on every call, even when the panel was folded already, so listeners must cope with
    // repeats.
    Collapsed.Invoke();
}

void UI_MainMenuStackButton::SetTextAndIcon(const std::string& text, const std::string& glyph) {
    if (txtTitle) txtTitle->text = text;
    if (imgIcon) imgIcon->text = glyph;
}

void UI_MainMenuStackButton::SetOptions(const std::vector<MainMenuStackButtonOption>& options) {
    // The connections go before the rows they belong to, and the old rows go even when there is no
    // container for new ones.
    itemConnections_.clear();
    for (UI_MainMenuStackItem* item : items) Object().GetEngine().Destroy(item->Object());
    items.clear();
    if (!rootOptions) return;
    const float rowHeight = 104, spacing = 12;
    float y = 0;
    for (const MainMenuStackButtonOption& option : options) {
        Button& b = Build::MakeButton(rootOptions->Object(), "Option", "", {0.5f, 1}, {0, -y},
                                      {rootOptions->sizeDelta.x, rowHeight}, Style::Secondary, Style::Ink);
        b.targetGraphic->cornerRadius = 28;
        b.targetGraphic->Rect()->pivot = {0.5f, 1};
        b.Object().GetTransform().SetLocalScale({1, 1, 1});
        Text* title = b.Label();
        Image& icon = Build::Panel(b.Object(), "OptionIcon", {0, 0.5f}, {24, 0}, {64, 64}, Style::Surface, 12);
        icon.raycastTarget = false;
        if (title) {
            title->Rect()->anchorMin = {0, 0};
            title->Rect()->anchorMax = {1, 1};
            title->Rect()->anchoredPosition = {40, 0};
            title->Rect()->sizeDelta = {-120, 0};
            title->alignment = TextAnchor::MiddleCenter;
        }
        auto& item = b.Object().AddComponent<UI_MainMenuStackItem>();
        item.button = &b;
        item.txtTitle = title;
        item.imgIcon = &icon;
        // Init reads the widget pointers set above, so it has to come after them.
        item.Init(option);
        itemConnections_.push_back(item.OnSelected.Add([this](UI_MainMenuStackItem* it) { OnOptionSelected.Invoke(it->Data); }));
        items.push_back(&item);
        y += rowHeight + spacing;
    }
    // The spacing after the last row is taken off: three options lie at 0, -116 and -232, y ends
    // at 348 and the content is 336 high. An empty list would give -12 and is held at 0.
    rootOptions->sizeDelta.y = std::max(0.0f, y - spacing);
}

}  // namespace Velto::UI
