// The login form's looks: one rounded card with the mode's fields, the remember box, the
// login button and two quiet links (the other mode, the privacy statement). In portrait the
// card stands in the lower part under the house icon; on a wide screen it stands at the left,
// leaving the room behind it in view.
#include "core/Flow.h"
#include "platform/SceneObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/UIBuild.h"
#include "shell/LoginScreen.h"
#include "shell/ShellLook.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;

namespace {

// A field takes 96 of each 150-unit row step, which leaves 54 units per row between one field's
// box and the next.
constexpr float kFieldHeight = 96;
constexpr float kRowStep = 150;

// The whole row is the toggle. Its image is fully transparent but stays the target graphic, and
// the box and check mark have raycastTarget off so that a tap on them falls through to the row.
// With the pivot on the top edge, y is where the row begins, not its middle.
Toggle& RememberBox(Platform::SceneObject& card, float y, float width) {
    Image& row = Build::Panel(card, "RememberRow", {0.5f, 1}, {0, y}, {width, 64}, {1, 1, 1, 0}, 0);
    row.Rect()->pivot = {0.5f, 1};
    Toggle& t = row.Object().AddComponent<Toggle>();
    t.targetGraphic = &row;
    t.normalColor = {1, 1, 1, 0};
    t.pressedColor = {0.9f, 0.92f, 0.95f, 0.5f};
    Image& box = Build::Panel(row.Object(), "RememberBox", {0, 0.5f}, {12, 0}, {56, 56}, Style::Secondary, 14);
    box.raycastTarget = false;
    Image& check = Build::Panel(box.Object(), "RememberCheck", {0.5f, 0.5f}, {0, 0}, {34, 34}, Style::Primary, 9);
    check.raycastTarget = false;
    t.checkmark = &check;
    Text& label = Build::Label(row.Object(), "RememberLabel", "Onthoud mijn gegevens", 34, TextAnchor::MiddleLeft,
                               Style::Ink);
    label.Rect()->Stretch(108, 0, 0, 0);
    t.SetIsOnWithoutNotify(false);
    return t;
}

// The panel behind the text is transparent until pressed, so the link reads as plain text yet can
// be tapped over the full size given. Callers reach the panel through targetGraphic to set its
// pivot.
Button& LinkButton(Platform::SceneObject& card, const std::string& name, const std::string& text, Vector2 anchor,
                   Vector2 position, Vector2 size, TextAnchor align) {
    Image& back = Build::Panel(card, name, anchor, position, size, {1, 1, 1, 0}, 20);
    Button& b = back.Object().AddComponent<Button>();
    b.targetGraphic = &back;
    b.normalColor = {1, 1, 1, 0};
    b.pressedColor = Shell::Look::AccentSoft;
    Text& t = Build::Label(back.Object(), "LinkText", text, 34, align, Style::Primary);
    t.Rect()->Stretch(16, 0, 16, 0);
    t.wrap = false;
    return b;
}

}  // namespace

void BuildLoginScreen(Platform::SceneObject& root) {
    Shell::MakeCanvas(root, 20);
    root.AddComponent<ArvoTools::Flow::FlowStateComponent>();
    Platform::SceneObject& screen = Build::ScreenRoot(root, "LoginScreen");
    const bool wide = Shell::Wide();
    const float cardWidth = wide ? 820 : 940, cardHeight = 1000;
    // Leaves 60 units on either side: 820 - 120 = 700 on a wide screen, 940 - 120 = 820 otherwise.
    const float inner = cardWidth - 120;

    Image& card = wide ? Build::Panel(screen, "LoginCard", {0, 0.5f}, {90, 0}, {cardWidth, cardHeight}, Style::Surface, 44)
                       : Build::Panel(screen, "LoginCard", {0.5f, 0}, {0, 90}, {cardWidth, cardHeight}, Style::Surface, 44);
    // The pivot equals the anchor, so the 90 above is the gap from the card's edge to the
    // screen's, at the left when wide and at the bottom otherwise.
    card.Rect()->pivot = wide ? Vector2{0, 0.5f} : Vector2{0.5f, 0};
    Platform::SceneObject& c = card.Object();

    Text& title = Build::Label(c, "LoginTitle", "Inloggen", 56, TextAnchor::UpperLeft, Style::Ink);
    title.Rect()->anchorMin = {0, 1};
    title.Rect()->anchorMax = {1, 1};
    title.Rect()->pivot = {0.5f, 1};
    title.Rect()->anchoredPosition = {0, -52};
    // The anchors span the card, so a width of -120 means the card's width less 120, the same as
    // inner. The title takes 52 to 124 below the card's top, the hint 128 to 208, and the fields
    // start at 212.
    title.Rect()->sizeDelta = {-120, 72};
    title.wrap = false;
    Text& hint = Build::Label(c, "LoginHint", "", 32, TextAnchor::UpperLeft, Style::MutedInk);
    hint.Rect()->anchorMin = {0, 1};
    hint.Rect()->anchorMax = {1, 1};
    hint.Rect()->pivot = {0.5f, 1};
    hint.Rect()->anchoredPosition = {0, -128};
    hint.Rect()->sizeDelta = {-120, 80};

    const float top = -212;
    // Both field groups hang from the card's top centre in the same place, so only one may be
    // active at a time. Their height of 0 does no harm, as the fields are placed from the top.
    RectTransform& tenant = Build::Node(c, "TenantFields", {0.5f, 1}, {0, 0}, {cardWidth, 0});
    tenant.pivot = {0.5f, 1};
    auto& postcode = Shell::LabelledField(tenant.Object(), "Postcode", "Postcode", "bijv. 1234 AB", {0, top},
                                          {inner, kFieldHeight});
    // Two boxes with a gap of 30 fill the inner width. For 700, half is 335 and the centres lie at
    // -182.5 and 182.5, so the boxes span -350 to -15 and 15 to 350.
    const float half = (inner - 30) / 2;
    auto& number = Shell::LabelledField(tenant.Object(), "Huisnummer", "Huisnummer", "bijv. 12", {-(half + 30) / 2, top - kRowStep},
                                        {half, kFieldHeight});
    auto& addition = Shell::LabelledField(tenant.Object(), "Toevoeging", "Toevoeging (optioneel)", "bijv. A",
                                          {(half + 30) / 2, top - kRowStep}, {half, kFieldHeight});
    auto& pin = Shell::LabelledField(tenant.Object(), "Pincode", "Pincode", "", {0, top - 2 * kRowStep},
                                     {inner, kFieldHeight});
    number.keyboardType = KeyboardType::NumberPad;
    pin.contentType = ContentType::Pin;
    pin.keyboardType = KeyboardType::NumberPad;

    RectTransform& plannerNode = Build::Node(c, "PlannerFields", {0.5f, 1}, {0, 0}, {cardWidth, 0});
    plannerNode.pivot = {0.5f, 1};
    auto& email = Shell::LabelledField(plannerNode.Object(), "Email", "E-mailadres", "naam@voorbeeld.nl", {0, top},
                                       {inner, kFieldHeight});
    auto& pass = Shell::LabelledField(plannerNode.Object(), "Wachtwoord", "Wachtwoord", "", {0, top - kRowStep},
                                      {inner, kFieldHeight});
    pass.contentType = ContentType::Password;

    // These rows clear the three resident rows and stay put in planner mode, which fills only two.
    // The box runs from 676 to 740 below the card's top and the button from 762 to 874; the links
    // begin at 892, so 18 units remain.
    Toggle& remember = RememberBox(c, top - 3 * kRowStep - 14, inner);
    Button& login = Build::MakeButton(c, "BtnLogin", "Inloggen", {0.5f, 1}, {0, top - 3 * kRowStep - 100},
                                      {inner, 112});
    login.targetGraphic->Rect()->pivot = {0.5f, 1};
    Button& other = LinkButton(c, "BtnSwitch", "Inloggen als planner", {0, 0}, {44, 36}, {420, 72},
                               TextAnchor::MiddleLeft);
    other.targetGraphic->Rect()->pivot = {0, 0};
    Button& privacy = LinkButton(c, "BtnPrivacy", "Privacyverklaring", {1, 0}, {-44, 36}, {340, 72},
                                 TextAnchor::MiddleRight);
    privacy.targetGraphic->Rect()->pivot = {1, 0};
    // The mode as a toggle, for the hide animation's mode switch; it takes no pointer itself.
    RectTransform& modeNode = Build::Node(c, "ModeToggle", {0, 0}, {0, 0}, {0, 0});
    Toggle& mode = modeNode.Object().AddComponent<Toggle>();
    mode.interactable = false;

    LoginScreen& s = screen.AddComponent<LoginScreen>();
    s.canvasGroup = screen.GetComponent<CanvasGroup>();
    s.btnSwitch = &other;
    s.tglSwitch = &mode;
    s.tglRemember = &remember;
    s.btnLogin = &login;
    s.btnPrivacy = &privacy;
    s.inputEmail = &email;
    s.inputPass = &pass;
    s.inputStreet = &number;
    s.inputStreetNum = &addition;
    s.inputPostcode = &postcode;
    s.inputPincode = &pin;
    // Both lists follow the order on the card, top to bottom and left to right; keep them so when
    // a field is added.
    s.tenantInputfields = {&postcode, &number, &addition, &pin};
    s.plannerInputfields = {&email, &pass};
    // Finds the component added to root at the start of this function, so that step has to come
    // first.
    s.fsComponent = root.GetComponent<ArvoTools::Flow::FlowStateComponent>();
    s.plannerGroup = &plannerNode.Object();
    s.tenantGroup = &tenant.Object();
    s.txtModeHint = &hint;
    s.txtSwitch = other.Label();
}

}  // namespace Velto::UI
