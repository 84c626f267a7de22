/*
 * Draws the dwelling overview as a tree of UI nodes and turns taps into calls on the screen object
 * that holds the state. Build makes the canvases, the screen and the view, and ties the screen's
 * Changed signal to Refresh. Refresh throws the old page away and lays out a new one from the
 * screen's present values, so nodes are not updated in place. Update asks for the same rebuild
 * when the canvas size differs from the one last laid out. What outlives a rebuild is kept in the
 * view: the scroll position, the laid-out size and the references to the page, the top canvas and
 * the disclaimer. Handlers go through references that are checked at the tap, and the screen
 * decides what a tap does.
 */
#include "tenant/TenantLocationSelectionView.h"

#include <algorithm>
#include <string>

#include "core/Flow.h"
#include "platform/Engine.h"
#include "platform/Screen.h"
#include "platform/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UIBuild.h"
#include "tenant/TenantLocationSelection.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;

namespace {

constexpr Platform::Color kPage{0.95f, 0.96f, 0.98f, 1.0f};
constexpr Platform::Color kSoft{0.86f, 0.91f, 0.98f, 1.0f};
// Kept free left and right of the page; on a 1080 wide portrait canvas it leaves 984 for the
// cards.
constexpr float kMargin = 48;
// The main menu's row of round buttons above (it draws over this screen); the overview's page
// covers the login screens still fading out below it.
constexpr float kMenuHeight = 250;
constexpr float kMenuHeightWide = 236;

// With both anchors on one point, as TopLeft passes them, the size is the node's own width and
// height. With the anchors apart it would be added to the span between them.
RectTransform& Place(RectTransform& r, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 position, Vector2 size) {
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.pivot = pivot;
    r.anchoredPosition = position;
    r.sizeDelta = size;
    return r;
}

// A node at (x, -y) from the parent's top-left corner.
RectTransform& TopLeft(RectTransform& r, float x, float y, float w, float h) {
    // The vertical axis of a rect points up, so the distance down from the top edge is negated
    // here and callers can count y downwards.
    return Place(r, {0, 1}, {0, 1}, {0, 1}, {x, -y}, {w, h});
}

// A one-line text may shrink to fit its box, to 60% of its size but not below 16: size 52 goes
// down to 31.2, size 26 stops at 16. A wrapped text keeps its size and uses more lines instead, so
// its box must be high enough.
Text& Line(Platform::SceneObject& parent, const std::string& name, const std::string& text, float size, float x, float y,
           float w, float h, TextAnchor align = TextAnchor::MiddleLeft, Platform::Color color = Style::Ink,
           bool wrap = false) {
    Text& t = Build::Label(parent, name, text, size, align, color);
    TopLeft(*t.Rect(), x, y, w, h);
    t.wrap = wrap;
    if (!wrap) {
        t.bestFit = true;
        t.resizeTextMaxSize = size;
        t.resizeTextMinSize = std::max(16.0f, size * 0.6f);
    }
    return t;
}

// The corner radius is half the side, which makes the square panel a circle. It takes no raycasts,
// so a tap on it is left to what lies below.
Image& Dot(Platform::SceneObject& parent, const std::string& name, Platform::Color color, float x, float y, float d) {
    Image& img = Build::Panel(parent, name, {0, 1}, {0, 0}, {d, d}, color, d * 0.5f);
    TopLeft(*img.Rect(), x, y, d, d);
    img.raycastTarget = false;
    return img;
}

// The status colours of the records are pure; on white they are drawn a little deeper so that
// yellow stays readable, keeping which colour is which.
Platform::Color Shown(Platform::Color c) {
    // The thresholds leave room for near-pure colours: 1, 0.92, 0.016 still counts as yellow. The
    // three tests exclude one another, since yellow needs red and green both high while the other
    // two need one of them near zero. A colour that matches none, such as a grey, is returned
    // unchanged.
    if (c.r > 0.9f && c.g > 0.9f && c.b < 0.1f) return {0.96f, 0.76f, 0.05f, 1};  // yellow
    if (c.g > 0.9f && c.r < 0.1f) return {0.18f, 0.66f, 0.32f, 1};                 // green
    if (c.r > 0.9f && c.g < 0.1f) return {0.85f, 0.24f, 0.22f, 1};                 // red
    return c;
}

}  // namespace

// Screen and view sit on the same node, and the view finds the screen through a reference. Nothing
// is drawn here: the first page appears when the screen first raises Changed, so a screen that
// never raises it stays empty.
UI_TenantLocationSelection& UI_TenantLocationSelectionView::Build(Platform::SceneObject& root) {
    root.AddComponent<ArvoTools::Flow::FlowStateComponent>();
    Platform::SceneObject& canvas = Build::CanvasRoot(root.GetEngine(), "OverviewCanvas", 22);
    canvas.GetTransform().SetParent(&root.GetTransform());
    Platform::SceneObject& screenRoot = Build::ScreenRoot(canvas, "TenantLocationSelection");
    auto& screen = screenRoot.AddComponent<UI_TenantLocationSelection>();
    auto& view = screenRoot.AddComponent<UI_TenantLocationSelectionView>();
    view.screen_ = screen.MakeRef<UI_TenantLocationSelection>();
    // The disclaimer goes over everything of the dwelling, the main menu included.
    Platform::SceneObject& top = Build::CanvasRoot(root.GetEngine(), "DisclaimerCanvas", 35);
    top.GetTransform().SetParent(&root.GetTransform());
    // This canvas hangs under the root beside the overview's canvas, not below the view, so the
    // view cannot reach it through its own parents and has to remember it.
    view.topCanvas_ = top.MakeRef();
    // The handler holds a reference instead of the bare pointer, so a signal that arrives after
    // the view is gone finds nothing and does nothing.
    auto self = view.MakeRef<UI_TenantLocationSelectionView>();
    view.changed_ = screen.Changed.Add([self] {
        if (UI_TenantLocationSelectionView* v = self.Get()) v->Refresh();
    });
    return screen;
}

void UI_TenantLocationSelectionView::OnDestroy() {
    changed_.Disconnect();
    clicks_.clear();
}

void UI_TenantLocationSelectionView::Update() {
    // Before the first Refresh there is no page to lay out again. Without this test the initial
    // laidOutFor_ would differ from the canvas size and cause a page before the screen asked for
    // one.
    if (!content_.Get()) return;
    Canvas* canvas = Object().GetComponentInParent<Canvas>();
    if (canvas && canvas->Size() != laidOutFor_) Refresh();
}

void UI_TenantLocationSelectionView::Refresh() {
    if (Platform::SceneObject* old = content_.Get()) {
        // The scroll position must be read before the old page goes, as the new list starts from
        // it. It is a fraction, 1 at the top and 0 at the bottom. A page without a list, such as
        // one that is still loading, leaves the last value as it was.
        if (auto* scroll = old->GetComponentInChildren<ScrollRect>()) scroll_ = scroll->NormalizedPosition().y;
        // Switched off first, so that the old page does not show or take taps beside the new one,
        // whenever the destruction takes effect.
        old->SetActive(false);
        Object().GetEngine().Destroy(*old);
    }
    content_ = {};
    // These connections belong to buttons of the old page. They are dropped before new ones are
    // added; otherwise the list would grow with each redraw.
    clicks_.clear();
    UI_TenantLocationSelection* s = screen_.Get();
    if (!s) return;
    Canvas* canvas = Object().GetComponentInParent<Canvas>();
    const Vector2 size = canvas ? canvas->Size() : Vector2(1080, 1920);
    // Remembered even when the fallback size is used, because Update compares the canvas with this
    // value to decide on a new layout.
    laidOutFor_ = size;
    const bool wide = size.x > size.y;

    Image& page = Build::Panel(Object(), "OverviewPage", {0.5f, 0.5f}, {0, 0}, {0, 0}, kPage, 0);
    page.Rect()->Stretch();
    page.raycastTarget = false;
    content_ = page.Object().MakeRef();
    Platform::SceneObject& p = page.Object();

    // In landscape the left column takes 55% of the width, capped at 1060, margin included: 1920
    // gives 1056 - 48 = 1008, and 2400 gives 1060 - 48 = 1012. In portrait the column is the full
    // width between the margins.
    const float leftWidth = wide ? std::min(1060.0f, size.x * 0.55f) - kMargin : size.x - 2 * kMargin;
    const float gap = wide ? 20 : 28;
    // y runs down the left column, and each block adds its height and the gap. In portrait the
    // tiles start at 250 + 124 + 28 = 402, the order card at 870 and the questions at 1108.
    float y = wide ? kMenuHeightWide : kMenuHeight;
    // The address.
    const float addressHeight = 124;
    Image& address = Build::Panel(p, "AddressCard", {0, 1}, {0, 0}, {0, 0}, Style::Surface, Style::Radius);
    TopLeft(*address.Rect(), kMargin, y, leftWidth, addressHeight);
    Line(address.Object(), "AddressCaption", "Uw woning", 30, 40, 14, leftWidth - 80, 40, TextAnchor::MiddleLeft,
         Style::MutedInk);
    Line(address.Object(), "Address", s->txtAddress.empty() ? std::string("…") : s->txtAddress, 52, 40, 52,
         leftWidth - 80, 66);
    y += addressHeight + gap;

    const float tileHeight = wide ? 420 : 440;
    RectTransform& tiles = Build::Node(p, "Tiles", {0, 1}, {0, 0}, {0, 0});
    TopLeft(tiles, kMargin, y, leftWidth, tileHeight);
    BuildTiles(tiles.Object(), leftWidth, tileHeight);
    y += tileHeight + gap;

    // A low landscape window shrinks the order card to keep 24 free at the bottom: at 1080 high, y
    // is 820 here and the card gets 236 instead of 250.
    const float orderHeight = wide ? std::min(250.0f, size.y - y - 24) : 210;
    RectTransform& order = Build::Node(p, "Order", {0, 1}, {0, 0}, {0, 0});
    TopLeft(order, kMargin, y, leftWidth, orderHeight);
    BuildOrderCard(order.Object(), leftWidth, orderHeight);
    y += orderHeight + gap;

    // Either flag is enough: while the questions load, the card shows with its busy line alone.
    if (s->goTenantQuestions || s->questionLoader) {
        RectTransform& questions = Build::Node(p, "Questions", {0, 1}, {0, 0}, {0, 0});
        if (wide) {
            // The right column takes what the left one leaves. At 1920 wide, x is 48 + 1008 + 40 =
            // 1096 and the width 1920 - 1096 - 48 = 776.
            const float x = kMargin + leftWidth + 40;
            TopLeft(questions, x, 40, size.x - x - kMargin, size.y - 80);
            BuildQuestions(questions.Object(), size.x - x - kMargin, size.y - 80);
        } else {
            TopLeft(questions, kMargin, y, leftWidth, size.y - y - 40);
            BuildQuestions(questions.Object(), leftWidth, size.y - y - 40);
        }
    }
    // The disclaimer normally hangs under the top canvas and does not go with the old page, so it
    // has to be removed separately. This also takes it off the screen once IsShown has turned
    // false.
    if (Platform::SceneObject* old = disclaimer_.Get()) {
        old->SetActive(false);
        Object().GetEngine().Destroy(*old);
    }
    disclaimer_ = {};
    if (s->orderDisclaimer.IsShown()) BuildDisclaimer(topCanvas_.Get() ? *topCanvas_.Get() : p, wide);
}

void UI_TenantLocationSelectionView::BuildTiles(Platform::SceneObject& parent, float width, float height) {
    UI_TenantLocationSelection* s = screen_.Get();
    const size_t n = s->subAreaItems.size();
    // Besides showing the loading text, this return keeps the width calculation below from n = 0,
    // where n - 1 would wrap around and the division would be by zero.
    if (n == 0) {
        Image& empty = Build::Panel(parent, "NoTiles", {0, 1}, {0, 0}, {0, 0}, Style::Surface, Style::Radius);
        TopLeft(*empty.Rect(), 0, 0, width, 140);
        Line(empty.Object(), "NoTilesText", "Ruimtes laden…", 36, 40, 0, width - 80, 140, TextAnchor::MiddleLeft,
             Style::MutedInk);
        return;
    }
    const float gap = 24;
    // The tiles share the width after the gaps are taken off: 984 with three tiles gives (984 -
    // 48) / 3 = 312, placed at 0, 336 and 672, so the last one ends exactly at 984.
    const float w = (width - gap * static_cast<float>(n - 1)) / static_cast<float>(n);
    auto self = MakeRef<UI_TenantLocationSelectionView>();
    for (size_t i = 0; i < n; ++i) {
        const UI_TenantSubAreaItem& t = *s->subAreaItems[i];
        // The type becomes part of the node names of the tile and its button; a tile without a
        // sub-area gets the name for Unknown.
        const std::string type(Data::ToString(t.SubArea ? t.SubArea->Type : Data::SubAreaType::Unknown));
        Image& card = Build::Panel(parent, "Tile" + type, {0, 1}, {0, 0}, {0, 0}, Style::Surface, Style::Radius);
        TopLeft(*card.Rect(), static_cast<float>(i) * (w + gap), 0, w, height);
        Dot(card.Object(), "Status", Shown(t.FinishedImg), w - 58, 26, 32);
        const float icon = 96;
        Image& circle = Build::Panel(card.Object(), "IconBack", {0, 1}, {0, 0}, {icon, icon}, kSoft, icon * 0.5f);
        TopLeft(*circle.Rect(), (w - icon) * 0.5f, 24, icon, icon);
        circle.raycastTarget = false;
        if (t.imgIcon) {
            Image& img = Build::Panel(circle.Object(), "Icon", {0.5f, 0.5f}, {0, 0}, {icon * 0.7f, icon * 0.7f},
                                      Style::Surface, 0);
            img.sprite = t.imgIcon;
            img.raycastTarget = false;
        }
        Line(card.Object(), "Name", t.txtName, 40, 16, 130, w - 32, 50, TextAnchor::MiddleCenter);
        Text& status = Line(card.Object(), "StatusText", t.txtStatus, 28, 20, 182, w - 40, 68, TextAnchor::UpperCenter,
                            Style::MutedInk, true);
        status.lineSpacing = 1.0f;
        // Measured from the bottom so that it stays just above the button: in a 440 high tile the
        // price runs from 282 to 322 and the button starts at 332.
        Line(card.Object(), "Price", t.txtPrice, 30, 16, height - 158, w - 32, 40, TextAnchor::MiddleCenter,
             Style::Primary);
        const bool blocked = !t.btnSelectInteractable;
        const std::string label = t.state == UI_TenantSubAreaItem::State::ReadOnly ? "Bekijken" : "Openen";
        Button& b = Build::MakeButton(card.Object(), "BtnTile" + type, label, {0.5f, 0}, {0, 24}, {w - 48, 84},
                                      blocked ? Style::Secondary : Style::Primary, t.txtButtonColor);
        // With the pivot on the lower edge, the 24 passed as position is the space between the
        // button and the bottom of the card.
        b.targetGraphic->Rect()->pivot = {0.5f, 0};
        b.interactable = !blocked;
        if (Text* label = b.Object().GetComponentInChildren<Text>()) label->color = t.txtButtonColor;
        // The handler keeps the tile's index, not the tile, and SelectTile looks it up at the tap.
        // The index therefore has to match the order of subAreaItems at this layout.
        clicks_.push_back(b.onClick.Add([self, i] {
            UI_TenantLocationSelectionView* v = self.Get();
            if (UI_TenantLocationSelection* sc = v ? v->screen_.Get() : nullptr) sc->SelectTile(i);
        }));
    }
}

void UI_TenantLocationSelectionView::BuildOrderCard(Platform::SceneObject& parent, float width, float height) {
    UI_TenantLocationSelection* s = screen_.Get();
    const UI_TenantOrderItem& item = s->orderItem;
    // Nothing is drawn, but Refresh has already reserved the height, so the questions below stay
    // where they are when the card comes or goes.
    if (!item.rootShown) return;
    Image& card = Build::Panel(parent, "OrderCard", {0, 1}, {0, 0}, {0, 0}, Style::Surface, Style::Radius);
    TopLeft(*card.Rect(), 0, 0, width, height);
    Dot(card.Object(), "OrderStatus", Shown(item.readyImg), 40, 40, 40);
    // Room is left for the button: at width 984 the text is 524 wide and ends at 628, while the
    // button spans 648 to 948. Without the button the text gets 824.
    const float textWidth = item.orderBtnShown ? width - 120 - 340 : width - 160;
    std::string text = item.textField;
    Text& t = Line(card.Object(), "OrderText", text, 32, 104, 28, textWidth, height - 56, TextAnchor::UpperLeft,
                   Style::Ink, true);
    t.lineSpacing = 1.1f;
    if (item.orderBtnShown) {
        Button& b = Build::MakeButton(card.Object(), "BtnOrder", "Bestellen", {1, 0.5f}, {-36, 0}, {300, 104});
        b.targetGraphic->Rect()->pivot = {1, 0.5f};
        // Blocks a second tap while an order is on its way. The value is read at layout time, so a
        // change of OrderRunning shows only after the next Refresh.
        b.interactable = !s->OrderRunning();
        auto self = MakeRef<UI_TenantLocationSelectionView>();
        clicks_.push_back(b.onClick.Add([self] {
            UI_TenantLocationSelectionView* v = self.Get();
            if (UI_TenantLocationSelection* sc = v ? v->screen_.Get() : nullptr) sc->orderItem.OrderClicked();
        }));
    }
}

void UI_TenantLocationSelectionView::BuildQuestions(Platform::SceneObject& parent, float width, float height) {
    UI_TenantLocationSelection* s = screen_.Get();
    Image& card = Build::Panel(parent, "QuestionsCard", {0, 1}, {0, 0}, {0, 0}, Style::Surface, Style::Radius);
    TopLeft(*card.Rect(), 0, 0, width, height);
    Line(card.Object(), "QuestionsTitle", "Algemene vragen", 44, 40, 24, width - 80, 64);
    // Returns before TakeAnswered is called, so an answer still to be followed by a scroll is kept
    // for the redraw that has the list.
    if (s->questionLoader) {
        Line(card.Object(), "QuestionLoader", "Vragen laden…", 34, 40, 100, width - 80, 60, TextAnchor::MiddleLeft,
             Style::MutedInk);
        return;
    }
    RectTransform& view = Build::Node(card.Object(), "QuestionsView", {0.5f, 0.5f}, {0, 0}, {0, 0});
    // These insets are counted again below: 24 + 24 is what inner takes off the width, and 24 +
    // 104 is the 128 that viewport takes off the height. They must change together.
    view.Stretch(24, 24, 24, 104);
    view.Object().AddComponent<RectMask>();
    // Invisible, but it gives a drag that starts between the rows a graphic to hit, so the list
    // scrolls from there too.
    Image& catcher = view.Object().AddComponent<Image>();
    catcher.color = {1, 1, 1, 0};
    ScrollRect& scroll = view.Object().AddComponent<ScrollRect>();
    const float inner = width - 48;
    RectTransform& content = Build::Node(view.Object(), "QuestionsContent", {0.5f, 1}, {0, 0}, {inner, 100});
    // Hung from its top edge, the content grows downwards when its real height replaces the 100
    // given here.
    content.pivot = {0.5f, 1};
    scroll.content = &content;
    auto self = MakeRef<UI_TenantLocationSelectionView>();
    size_t answeredGroup = 0, answeredQuestion = 0;
    // This takes the answer out of the screen, so only this redraw moves the list; a later one for
    // another reason leaves it where the resident scrolled it.
    const bool answered = s->TakeAnswered(answeredGroup, answeredQuestion);
    bool nextFound = false;
    float nextBottom = 0;  // where the question after the one answered ends
    float y = 0;
    for (size_t g = 0; g < s->questionGroups.size(); ++g) {
        const UI_TenantQuestionGroup& group = *s->questionGroups[g];
        Image& head = Build::Panel(content.Object(), "Group" + std::to_string(g), {0, 1}, {0, 0}, {0, 0}, kPage, 24);
        TopLeft(*head.Rect(), 0, y, inner, 72);
        head.raycastTarget = false;
        Dot(head.Object(), "GroupStatus", Shown(group.questionsReadyImg), 20, 20, 32);
        Line(head.Object(), "GroupTitle", group.groupTitle, 36, 68, 0, inner - 100, 72);
        y += 88;
        for (size_t q = 0; q < group.questions.size(); ++q) {
            const UI_TenantQuestion& question = group.questions[q];
            // Picks the first question that comes after the answered one, across groups: after the
            // last question of group 0 it is the first of the next group that has questions. After
            // the very last question nothing matches and the list stays put.
            const bool isNext = answered && !nextFound &&
                                (g > answeredGroup || (g == answeredGroup && q > answeredQuestion));
            Text& qt = Build::Label(content.Object(), "Question", question.txtText, 32, TextAnchor::UpperLeft, Style::Ink);
            // The label is made before it is placed because its wrapped height depends on the
            // text; the rows below then start under however many lines it needs.
            const float qh = std::max(44.0f, qt.PreferredHeight(inner - 40) + 8);
            TopLeft(*qt.Rect(), 20, y, inner - 40, qh);
            y += qh + 8;
            for (size_t c = 0; c < question.subChoices.size(); ++c) {
                const UI_TenantQuestionChoice& choice = question.subChoices[c];
                const std::string name = "Answer-" + std::to_string(g) + "-" + std::to_string(q) + "-" + std::to_string(c);
                Image& row = Build::Panel(content.Object(), name, {0, 1}, {0, 0}, {0, 0},
                                          choice.yesToggle ? kSoft : Style::Surface, 20);
                TopLeft(*row.Rect(), 8, y, inner - 16, 68);
                Image& box = Build::Panel(row.Object(), "Tick", {0, 1}, {0, 0}, {0, 0},
                                          choice.yesToggle ? Style::Primary : Style::Secondary, 10);
                TopLeft(*box.Rect(), 16, 14, 40, 40);
                box.raycastTarget = false;
                if (choice.yesToggle) {
                    Text& mark = Build::Label(box.Object(), "Mark", "\u2713", 32, TextAnchor::MiddleCenter, Style::Surface);
                    mark.Rect()->Stretch();
                }
                const Platform::Color ink = choice.interactable ? Style::Ink : Style::MutedInk;
                // The text ends where the price column starts: with inner at 936 it runs from 76
                // to 720 and the price from 720 to 904, in a row 920 wide.
                Line(row.Object(), "AnswerText", choice.questionTxt, 30, 76, 0, inner - 16 - 76 - 200, 68,
                     TextAnchor::MiddleLeft, ink);
                Line(row.Object(), "AnswerPrice", choice.price, 30, inner - 16 - 200, 0, 184, 68, TextAnchor::MiddleRight,
                     Style::MutedInk);
                auto& button = row.Object().AddComponent<Button>();
                button.targetGraphic = &row;
                // Normal and disabled use the row's own colour, so a ticked answer that can no
                // longer be changed keeps its tick colour and differs only in its muted text.
                button.normalColor = row.color;
                button.pressedColor = kSoft;
                button.disabledColor = row.color;
                button.interactable = choice.interactable;
                clicks_.push_back(button.onClick.Add([self, g, q, c] {
                    UI_TenantLocationSelectionView* v = self.Get();
                    if (UI_TenantLocationSelection* sc = v ? v->screen_.Get() : nullptr) sc->AnswerQuestion(g, q, c);
                }));
                y += 74;
            }
            if (isNext) {
                nextFound = true;
                // Taken after the last answer and before the spacing, so the question comes into
                // sight with its whole set of answers.
                nextBottom = y;
            }
            y += 12;
        }
        y += 12;
    }
    content.sizeDelta.y = std::max(100.0f, y);
    // After an answer the list moves on so that the next question can be answered: its last
    // answer comes into sight when it is below the visible part.
    const float viewport = height - 128;
    const float range = content.sizeDelta.y - viewport;
    // When the content fits there is nothing to scroll, and the test also keeps the division below
    // from a range of zero.
    if (nextFound && range > 0) {
        const float shown = (1.0f - scroll_) * range;  // how far the list is scrolled now
        // Moves down only, and just far enough. With a viewport of 644, content of 1500 and the
        // list at the top, range is 856; a next question ending at 900 gives 1 - 256 / 856, about
        // 0.70. One that already ends above the lower edge changes nothing.
        if (nextBottom > shown + viewport) scroll_ = std::clamp(1.0f - (nextBottom - viewport) / range, 0.0f, 1.0f);
    }
    // Set once the content has its final height, since the fraction is measured against that
    // height.
    scroll.SetNormalizedPosition({0, scroll_});
}

// The card's height follows from its text, so the text is made first under the backdrop, measured
// at the width it will have, and then moved into the card.
void UI_TenantLocationSelectionView::BuildDisclaimer(Platform::SceneObject& parent, bool wide) {
    UI_TenantLocationSelection* s = screen_.Get();
    Image& dim = Build::Panel(parent, "DisclaimerBackdrop", {0.5f, 0.5f}, {0, 0}, {0, 0}, Style::Backdrop, 0);
    dim.Rect()->Stretch();
    disclaimer_ = dim.Object().MakeRef();
    const float w = wide ? 1100 : 984;
    Text& body = Build::Label(dim.Object(), "DisclaimerText", s->orderDisclaimer.contentTxt, 34, TextAnchor::UpperLeft,
                              Style::Ink);
    // Set before the measurement, which has to count the wider line spacing.
    body.lineSpacing = 1.15f;
    const float textHeight = body.PreferredHeight(w - 112);
    // Title area, text, space, button and bottom margin. A text of 400 gives 768: the text box
    // ends at 550 and the buttons run from 600 to 712, with 56 below them.
    const float h = 140 + textHeight + 60 + 112 + 56;
    Image& card = Build::Panel(dim.Object(), "DisclaimerCard", {0.5f, 0.5f}, {0, 0}, {w, h}, Style::Surface, 44);
    body.GetTransform().SetParent(&card.GetTransform(), false);
    TopLeft(*body.Rect(), 56, 140, w - 112, textHeight + 10);
    Line(card.Object(), "DisclaimerTitle", "Uw bestelling afronden", 48, 56, 48, w - 112, 70);
    auto self = MakeRef<UI_TenantLocationSelectionView>();
    Button& cancel = Build::MakeButton(card.Object(), "BtnDisclaimerCancel", "Annuleren", {0, 0}, {56, 56}, {380, 112},
                                       Style::Secondary, Style::Ink);
    // Each button's pivot is put in the corner it is anchored to, so 56 is its distance from both
    // card edges. On the 984 wide card they span 56 to 436 and 548 to 928.
    cancel.targetGraphic->Rect()->pivot = {0, 0};
    Button& ok = Build::MakeButton(card.Object(), "BtnDisclaimerOk", "Verzenden", {1, 0}, {-56, 56}, {380, 112});
    ok.targetGraphic->Rect()->pivot = {1, 0};
    clicks_.push_back(cancel.onClick.Add([self] {
        UI_TenantLocationSelectionView* v = self.Get();
        if (UI_TenantLocationSelection* sc = v ? v->screen_.Get() : nullptr) sc->DisclaimerCancel();
    }));
    clicks_.push_back(ok.onClick.Add([self] {
        UI_TenantLocationSelectionView* v = self.Get();
        if (UI_TenantLocationSelection* sc = v ? v->screen_.Get() : nullptr) sc->DisclaimerOk();
    }));
}

}  // namespace Velto::UI
