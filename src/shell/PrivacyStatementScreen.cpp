/*
 * Builds the privacy card as a template and runs a single showing of it. Show instantiates the
 * template, lets Setup choose and wire the buttons, and stores the callback. Accept and cancel
 * pass through Answer, which takes the screen down before it reports; close only takes it down and
 * reports nothing. The static _instance follows the screen shown last, and a screen clears it only
 * while it still points to that screen.
 */
#include "shell/PrivacyStatementScreen.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/Templates.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UIBuild.h"
#include "shell/ShellLook.h"

PrivacyStatementScreen* PrivacyStatementScreen::_instance = nullptr;

void PrivacyStatementScreen::Show(bool isReadOnly, PrivacyStatementCallback callback) {
    Platform::Engine* engine = Platform::Engine::Current();
    // The template is looked up once; its id stays valid when templates are registered again.
    static int cachedTemplateId = 0;
    // A failed lookup leaves the id at 0, so the next Show searches by name again.
    if (!cachedTemplateId)
        if (const Platform::TemplateInfo* info = Platform::Templates::Instance().Find("PrivacyStatementScreen"))
            cachedTemplateId = info->id;
    const Platform::TemplateInfo* cachedTemplate =
        cachedTemplateId ? Platform::Templates::Instance().Find(cachedTemplateId) : nullptr;
    if (!engine || !cachedTemplate) {
        Platform::Log::Error("[PrivacyStatementScreen.Show] no template \"PrivacyStatementScreen\"");
        return;
    }
    Platform::SceneObject* o = Platform::Templates::Instance().Instantiate(*engine, *cachedTemplate);
    // The component sits on the card, a child of the instantiated root, hence the search through
    // the children.
    auto* screen = o ? o->GetComponentInChildren<PrivacyStatementScreen>(true) : nullptr;
    if (!screen) return;
    _instance = screen;
    screen->Setup(isReadOnly);
    screen->cachedCallback = std::move(callback);
}

void PrivacyStatementScreen::Setup(bool isReadOnly) {
    if (btnClose) {
        // Close and the accept/cancel pair exclude each other: isReadOnly true leaves only close
        // active, false only the other two.
        btnClose->Object().SetActive(isReadOnly);
        connections_.push_back(btnClose->onClick.Add([this] { Hide(); }));
    }
    for (Platform::UI::Button* b : {btnAccept, btnCancel})
        if (b) b->Object().SetActive(!isReadOnly);
    if (btnAccept) connections_.push_back(btnAccept->onClick.Add([this] { Answer(true); }));
    if (btnCancel) connections_.push_back(btnCancel->onClick.Add([this] { Answer(false); }));
}

void PrivacyStatementScreen::Answer(bool isYes) {
    // The callback moves to a local because Hide gives this object up for destruction. The member
    // is emptied explicitly, so a second press finds nothing to call.
    PrivacyStatementCallback callback = std::move(cachedCallback);
    cachedCallback = {};
    Hide();
    if (callback) callback(isYes);
}

void PrivacyStatementScreen::Hide() {
    // The whole canvas root goes: the screen was made for this one showing.
    auto* canvas = Object().GetComponentInParent<Platform::UI::Canvas>();
    Object().GetEngine().Destroy(canvas ? canvas->Object() : Object());
    // A callback may already have shown a newer screen, whose pointer must survive the end of this
    // one.
    if (_instance == this) _instance = nullptr;
}

void PrivacyStatementScreen::OnDestroy() {
    if (_instance == this) _instance = nullptr;
}

namespace Velto::UI {

using namespace Platform::UI;

void BuildPrivacyStatementScreen(Platform::SceneObject& root) {
    Shell::MakeCanvas(root, 60);
    Image& dim = Build::Panel(root, "PrivacyBackdrop", {0.5f, 0.5f}, {0, 0}, {0, 0}, Style::Backdrop, 0);
    dim.Rect()->Stretch();
    const bool wide = Shell::Wide();
    const Platform::Vector2 size = wide ? Platform::Vector2{1100, 960} : Platform::Vector2{960, 1500};
    Image& card = Build::Panel(root, "PrivacyCard", {0.5f, 0.5f}, {0, 0}, size, Style::Surface, 44);
    Text& title = Build::Label(card.Object(), "PrivacyTitle", "Privacyverklaring", 52, TextAnchor::UpperLeft);
    title.Rect()->Stretch(60, size.y - 130, 60, 52);
    title.wrap = false;

    // The statement scrolls inside the card above the buttons.
    RectTransform& view = Build::Node(card.Object(), "PrivacyView", {0.5f, 0.5f}, {0, 0}, {0, 0});
    // The 200 at the bottom clears the buttons, which end at 56 + 112 = 168.
    view.Stretch(60, 200, 60, 150);
    view.Object().AddComponent<RectMask>();
    Image& catcher = view.Object().AddComponent<Image>();  // takes the drag between lines too
    catcher.color = {1, 1, 1, 0};
    ScrollRect& scroll = view.Object().AddComponent<ScrollRect>();
    const float width = size.x - 120;
    RectTransform& content = Build::Node(view.Object(), "PrivacyContent", {0.5f, 1}, {0, 0}, {width, 100});
    // With the pivot at the top the content grows downwards when its height is set below, so the
    // first line stays in view.
    content.pivot = {0.5f, 1};
    scroll.content = &content;
    std::string body = Platform::Storage::ReadAsset("ui/text/PrivacyStatement.txt").value_or(
        "De privacyverklaring kon niet worden geladen.");
    Text& text = Build::Label(content.Object(), "PrivacyText", body, 36, TextAnchor::UpperLeft, Style::MutedInk);
    text.lineSpacing = 1.15f;
    // Measured after the line spacing is set, since that changes the height the scroll range must
    // cover.
    content.sizeDelta.y = std::max(100.0f, text.PreferredHeight(width) + 20);

    Button& accept = Build::MakeButton(card.Object(), "BtnAccept", "Akkoord", {1, 0}, {-60, 56}, {360, 112});
    // The pivot matches the anchor corner, so the offset of -60, 56 is the margin between the two
    // corners.
    accept.targetGraphic->Rect()->pivot = {1, 0};
    Button& cancel = Build::MakeButton(card.Object(), "BtnCancel", "Annuleren", {0, 0}, {60, 56}, {360, 112},
                                       Style::Secondary, Style::Ink);
    cancel.targetGraphic->Rect()->pivot = {0, 0};
    // Close overlaps the other two: on the 960 wide card it spans 270 to 690, cancel 60 to 420.
    // Setup must therefore never show both sets.
    Button& close = Build::MakeButton(card.Object(), "BtnClose", "Sluiten", {0.5f, 0}, {0, 56}, {420, 112});
    close.targetGraphic->Rect()->pivot = {0.5f, 0};

    auto& s = card.Object().AddComponent<PrivacyStatementScreen>();
    s.btnAccept = &accept;
    s.btnCancel = &cancel;
    s.btnClose = &close;
    s.txtBody = &text;
}

}  // namespace Velto::UI
