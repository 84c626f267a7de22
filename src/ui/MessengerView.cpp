// The messenger's windows: a calm mobile look with rounded white cards on a dimmed backdrop,
// large buttons and a dark notification strip at the top.
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/UIBuild.h"
#include "ui/Messenger.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;

namespace {

// The controller is loaded by name. The three cards all use "window" and the notification strip
// uses "notification", so a change to the "window" controller moves the message, dialog and input
// cards alike.
Platform::Animator& AddAnimator(Platform::SceneObject& o, const char* controller) {
    auto& a = o.AddComponent<Platform::Animator>();
    a.SetController(Platform::AnimatorController::Load(controller));
    return a;
}

// A card with a header line and a clipped body area above `bottomSpace` units of buttons.
struct Card {
    Image* window;
    Text* header;
    Text* body;
};

// The returned pointers refer to components that live on scene objects under `canvas`, so the Card
// itself can be a short-lived local. The header hangs from the top edge: it starts 52 units down
// and is 72 high, ending at 124, and the body area begins at 148. For the message card of 880 x
// 600 with `bottomSpace` 210, the body gets 880 - 112 = 768 by 600 - 210 - 148 = 242 units.
Card MakeCard(Platform::SceneObject& canvas, const char* name, Vector2 size, float bottomSpace) {
    Image& w = Build::Panel(canvas, name, {0.5f, 0.5f}, {0, 0}, size, Style::Surface, 44);
    w.Object().AddComponent<CanvasGroup>();
    Text& header = Build::Label(w.Object(), "Header", "", 52, TextAnchor::UpperCenter, Style::Ink);
    header.Rect()->anchorMin = {0, 1};
    header.Rect()->anchorMax = {1, 1};
    header.Rect()->pivot = {0.5f, 1};
    header.Rect()->anchoredPosition = {0, -52};
    header.Rect()->sizeDelta = {-112, 72};
    // Best fit lets a long header shrink from size 52 down to 30. With wrapping off it stays on
    // one line and does not run into the body area.
    header.bestFit = true;
    header.resizeTextMinSize = 30;
    header.wrap = false;
    RectTransform& area = Build::Node(w.Object(), "BodyArea", {0.5f, 0.5f}, {0, 0}, {0, 0});
    area.Stretch(56, bottomSpace, 56, 148);
    area.Object().AddComponent<RectMask>();
    Text& body = Build::Label(area.Object(), "Body", "", 40, TextAnchor::MiddleCenter, Style::MutedInk);
    body.bestFit = true;
    body.resizeTextMinSize = 24;
    body.lineSpacing = 1.1f;
    return {&w, &header, &body};
}

// A row of equal buttons along the card's bottom edge.
Platform::SceneObject& ButtonRow(Image& card) {
    // The anchors and pivot are set again below so that the row spans the card's width, with its
    // lower edge 48 units above the card's. With anchors at both sides, the width in `sizeDelta`
    // is relative: -96 on a 900-unit card gives 804. Three dialog buttons with two gaps of 28
    // share the remaining 748.
    RectTransform& row = Build::Node(card.Object(), "Buttons", {0.5f, 0}, {0, 48}, {0, Style::ButtonHeight});
    row.anchorMin = {0, 0};
    row.anchorMax = {1, 0};
    row.pivot = {0.5f, 0};
    row.sizeDelta = {-96, Style::ButtonHeight};
    auto& h = row.Object().AddComponent<HorizontalLayoutGroup>();
    h.spacing = 28;
    h.childAlignment = TextAnchor::MiddleCenter;
    h.childForceExpandMain = true;
    return row.Object();
}

}  // namespace

Messenger& BuildMessenger(Platform::Engine& engine) {
    Platform::SceneObject& canvas = Build::CanvasRoot(engine, "MessengerCanvas", 100);

    // Children of the canvas, in sibling order: anticlick, message, notification, dialog, input.
    Image& anticlick = Build::Panel(canvas, "Anticlick", {0.5f, 0.5f}, {0, 0}, {0, 0}, Style::Backdrop, 0);
    // The panel is built with size zero because stretching it makes it fill the canvas. As the
    // first child it lies behind the windows that follow.
    anticlick.Rect()->Stretch();

    Card message = MakeCard(canvas, "MessageWindow", {880, 600}, 210);
    Platform::SceneObject& msgRow = ButtonRow(*message.window);
    Button& ok = Build::MakeButton(msgRow, "BtnMessageOk", "OK", {0.5f, 0.5f}, {0, 0}, {420, Style::ButtonHeight});

    Image& notif = Build::Panel(canvas, "NotificationWindow", {0.5f, 1}, {0, -64}, {920, 140}, Style::Dark, 70);
    notif.raycastTarget = false;
    // The strip lets taps through to what lies beneath it. The group's flag also covers the label,
    // whose own raycast setting is left alone.
    notif.Object().AddComponent<CanvasGroup>().blocksRaycasts = false;
    Text& notifText = Build::Label(notif.Object(), "NotificationText", "", 40, TextAnchor::MiddleCenter, Style::Surface);
    notifText.Rect()->Stretch(48, 12, 48, 12);
    notifText.bestFit = true;
    notifText.resizeTextMinSize = 22;

    Card dialog = MakeCard(canvas, "DialogWindow", {900, 640}, 210);
    Platform::SceneObject& dlgRow = ButtonRow(*dialog.window);
    // OK and Cancel start without text because the Messenger is given their labels below and can
    // word them per dialog. The third button has fixed wording, and its label is not handed over.
    Button& dOk = Build::MakeButton(dlgRow, "BtnDialogOk", "", {0.5f, 0.5f}, {0, 0}, {300, Style::ButtonHeight});
    Button& dCancel = Build::MakeButton(dlgRow, "BtnDialogCancel", "", {0.5f, 0.5f}, {0, 0}, {300, Style::ButtonHeight},
                                        Style::Secondary, Style::Ink);
    Button& dAnnuleren = Build::MakeButton(dlgRow, "BtnDialogAnnuleren", "ANNULEREN", {0.5f, 0.5f}, {0, 0},
                                           {300, Style::ButtonHeight}, Style::Secondary, Style::Ink);

    Card input = MakeCard(canvas, "InputWindow", {900, 700}, 360);
    InputField& field = Build::Field(input.window->Object(), "InputField", "", {0.5f, 0}, {0, 200}, {780, 120});
    // With the pivot on its lower edge, the field runs from 200 to 320 units above the card's
    // bottom. That keeps it inside the 360 units reserved below the body, so a change to either
    // number must keep the two apart.
    field.Object().GetComponent<RectTransform>()->pivot = {0.5f, 0};
    Platform::SceneObject& inRow = ButtonRow(*input.window);
    Button& iOk = Build::MakeButton(inRow, "BtnInputOk", "OK", {0.5f, 0.5f}, {0, 0}, {300, Style::ButtonHeight});
    Button& iCancel = Build::MakeButton(inRow, "BtnInputCancel", "Annuleren", {0.5f, 0.5f}, {0, 0},
                                        {300, Style::ButtonHeight}, Style::Secondary, Style::Ink);

    // The component sits on the canvas, not on a window, because the windows are switched off
    // below while the canvas stays active.
    Messenger& m = canvas.AddComponent<Messenger>();
    m.anticlick = &anticlick.Object();
    m.messageWindow = &message.window->Object();
    m.messageAnim = &AddAnimator(message.window->Object(), "window");
    m.messageHeader = message.header;
    m.messageBody = message.body;
    m.btnMessageOk = &ok;
    m.notifWindow = &notif.Object();
    m.notifText = &notifText;
    m.notifAnim = &AddAnimator(notif.Object(), "notification");
    m.notifHideEvent = &notif.Object().AddComponent<AnimationEventHandler>();
    m.dialogWindow = &dialog.window->Object();
    m.dialogHeader = dialog.header;
    m.dialogBody = dialog.body;
    m.dialogAnim = &AddAnimator(dialog.window->Object(), "window");
    m.btnDialogOk = &dOk;
    m.btnDialogCancel = &dCancel;
    m.btnDialogAnnuleren = &dAnnuleren;
    m.btnDialogOkTxt = dOk.Label();
    m.btnDialogCancelTxt = dCancel.Label();
    m.inputWindow = &input.window->Object();
    m.inputHeader = input.header;
    m.inputBody = input.body;
    m.inputField = &field;
    m.inputAnim = &AddAnimator(input.window->Object(), "window");
    m.btnInputOk = &iOk;
    m.btnInputCancel = &iCancel;
    // This comes after the assignments above, when the windows, animators and buttons it may need
    // are all set.
    m.ConnectWindows();

    // All five children start hidden, the backdrop included, so that it does not cover the app
    // before there is something to show.
    for (Platform::SceneObject* w : {m.anticlick, m.messageWindow, m.notifWindow, m.dialogWindow, m.inputWindow})
        w->SetActive(false);
    return m;
}

}  // namespace Velto::UI
