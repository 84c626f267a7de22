/*
 * Builds and runs the three screens of the product editor: choosing a test product, editing it,
 * and previewing it in a test room. Each Build makes the widgets and connects their events, while
 * Start does the first work once the screen runs. The screens pass control on through global
 * events, and pass data through EditorSelection and the CentralManager's selected sub area, which
 * are filled before the event is raised. The editing screen keeps no model of its own: it reads
 * the EditController again and rebuilds its lists when the controller reports a change. Hiding the
 * editor for the preview is undone by the preview's Back.
 */
#include "planner/editor/EditorScreens.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/ProductCatalogue.h"
#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "data/Json.h"
#include "data/Location.h"
#include "planner/editor/EditController.h"
#include "planner/editor/EditInput.h"
#include "planner/editor/EditProduct.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/gizmo/TransformGizmo.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIBuild.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "room/SubAreaBuilder.h"
#include "session/CentralManager.h"
#include "ui/Loader.h"
#include "ui/Messenger.h"

namespace Build = Platform::UI::Build;
namespace Style = Platform::UI::Style;
using Platform::SceneObject;
using Platform::Vector2;
using Platform::Vector3;
using Platform::UI::TextAnchor;

namespace Velto::UI {

namespace {

constexpr Platform::Color kPage{0.95f, 0.96f, 0.98f, 1.0f};
constexpr Platform::Color kAccentSoft{0.86f, 0.91f, 0.98f, 1.0f};

// The order is the field index used by ApplyTypedValue and RefreshFields: 0 to 2 are the position
// axes and 3 to 5 the rotation axes. The captions run in the same order, so both arrays must be
// changed together.
const char* kFieldNames[6] = {"FieldX", "FieldY", "FieldZ", "FieldRX", "FieldRY", "FieldRZ"};
const char* kFieldCaptions[6] = {"X", "Y", "Z", "RX", "RY", "RZ"};

// Formats with a fixed number of decimals and drops the sign of a value that rounds to zero:
// -0.0004 with three decimals prints as "-0.000" and comes back as "0.000". The zero texts are
// listed for up to three decimals, so a call with more would need another entry. The largest float
// has 39 digits before the point, which with sign, point and three decimals is 44 characters and
// fits the buffer.
std::string Fixed(float v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
    std::string s = buf;
    if (s == "-0.000" || s == "-0.00" || s == "-0.0" || s == "-0") s.erase(0, 1);
    return s;
}

// Places a label by one anchor point, an offset from it and a fixed box. The returned reference
// lets the caller keep a pointer to the text and change it later, as is done for the status line
// and the material values.
Platform::UI::Text& Caption(SceneObject& parent, const std::string& name, const std::string& text, float size,
                             Vector2 anchor, Vector2 position, Vector2 box, TextAnchor align = TextAnchor::MiddleLeft,
                             Platform::Color color = Style::Ink) {
    auto& t = Build::Label(parent, name, text, size, align, color);
    t.Rect()->SetAnchor(anchor);
    t.Rect()->anchoredPosition = position;
    t.Rect()->sizeDelta = box;
    return t;
}

// Puts the toggle on the row itself and gives it the box as target graphic and the inner panel as
// checkmark. The pivot is the row's top left corner, so position is measured from the parent's top
// left to that corner. No handler is connected here; the caller does that with the returned
// toggle.
Platform::UI::Toggle& MakeToggle(SceneObject& parent, const std::string& name, const std::string& label, Vector2 position) {
    auto& row = Build::Node(parent, name, {0, 1}, position, {380, 48});
    row.pivot = {0, 1};
    auto& box = Build::Panel(row.Object(), "Box", {0, 0.5f}, {4, 0}, {40, 40}, Style::Secondary, 10);
    auto& check = Build::Panel(box.Object(), "Checkmark", {0.5f, 0.5f}, {0, 0}, {24, 24}, Style::Primary, 6);
    auto& toggle = row.Object().AddComponent<Platform::UI::Toggle>();
    toggle.targetGraphic = &box;
    toggle.normalColor = Style::Secondary;
    toggle.checkmark = &check;
    Caption(row.Object(), "Label", label, 28, {0, 0.5f}, {60, 0}, {320, 48});
    return toggle;
}

// A list area of a card that scrolls when its items take more room than it has: the items go
// into the returned node, placed down from its top; FitList gives the node the height they take.
SceneObject& ScrollList(SceneObject& parent, const std::string& name, Vector2 position, Vector2 size) {
    // The view is the fixed window that clips, and the items node inside it is what the scroll
    // moves. Both have their pivot at the top centre, so the content grows downwards when its
    // height is set.
    auto& view = Build::Panel(parent, name, {0.5f, 1}, position, size, Style::Surface, 0);
    view.Rect()->pivot = {0.5f, 1};
    view.Object().AddComponent<Platform::UI::RectMask>();
    auto& scroll = view.Object().AddComponent<Platform::UI::ScrollRect>();
    // The height starts at 0, which leaves nothing to scroll. Whoever fills the list must
    // therefore call FitList afterwards, with the height of the rows it placed.
    auto& items = Build::Node(view.Object(), "Items", {0.5f, 1}, {0, 0}, {size.x, 0});
    items.pivot = {0.5f, 1};
    scroll.content = &items;
    return items.Object();
}

// Scrolls the list so that the band from `top` down to `bottom` (below the items' top) shows, and
// keeps the scroll within what the items take.
void ScrollIntoView(SceneObject& items, float top, float bottom) {
    // Works on the returned node of ScrollList and takes the window from its direct parent. If the
    // node has no such parent or no rect, the scroll is left as it is.
    auto* rect = items.GetComponent<Platform::UI::RectTransform>();
    auto* parent = items.GetTransform().Parent();
    auto* view = parent ? parent->Object().GetComponent<Platform::UI::RectTransform>() : nullptr;
    if (!rect || !view) return;
    // The range is how far the content can move: 800 of content in a window of 470 gives 330, and
    // content that fits gives 0, which pins the list to its top.
    const float shown = view->Size().y, range = std::max(0.0f, rect->Size().y - shown);
    float offset = rect->anchoredPosition.y;
    // Moves the list no further than needed, and not at all when the band already shows. With 470
    // shown and an offset of 0, a band from 508 to 566 ends below the window, so the offset
    // becomes 566 - 470 = 96. A band that starts above the window is brought to the window's top.
    if (top < offset) offset = top;
    else if (bottom > offset + shown) offset = bottom - shown;
    // The clamp comes last because a band near either end, or a list that has become shorter,
    // could otherwise leave an offset outside the content.
    rect->anchoredPosition.y = std::clamp(offset, 0.0f, range);
}

// Gives the list the height its items take; a list that got shorter is scrolled back within it.
void FitList(SceneObject& items, float height) {
    auto* rect = items.GetComponent<Platform::UI::RectTransform>();
    if (!rect) return;
    rect->sizeDelta.y = std::max(0.0f, height);
    // Passing the current offset as both top and bottom asks for no movement, so just the clamp in
    // ScrollIntoView has effect. The new height must be set before this call, since the range is
    // worked out from it.
    ScrollIntoView(items, rect->anchoredPosition.y, rect->anchoredPosition.y);
}

}  // namespace

// Hangs the canvas below the owner, so it belongs to the screen's own object tree. Layout numbers
// in the screens are in units of a 1920 by 1080 reference; the match of 0.5 weighs width and
// height equally when the window has another shape.
SceneObject& EditorCanvas(SceneObject& owner, const std::string& name, int sortingOrder) {
    SceneObject& canvas = Build::CanvasRoot(owner.GetEngine(), name, sortingOrder);
    canvas.GetTransform().SetParent(&owner.GetTransform());
    auto* c = canvas.GetComponent<Platform::UI::Canvas>();
    c->referenceResolution = {1920, 1080};
    c->matchWidthOrHeight = 0.5f;
    return canvas;
}

// ==== Product selection ====

UI_ProductEditorSelect& UI_ProductEditorSelect::Build(SceneObject& owner) {
    auto& screen = owner.AddComponent<UI_ProductEditorSelect>();
    SceneObject& canvas = EditorCanvas(owner, "ProductEditorSelectCanvas", 10);
    auto& page = Build::Node(canvas, "Page", {0.5f, 0.5f}, {0, 0}, {0, 0});
    page.Stretch();
    page.Object().AddComponent<Platform::UI::Image>().color = kPage;
    auto& card = Build::Panel(page.Object(), "Card", {0.5f, 0.5f}, {0, 0}, {900, 820}, Style::Surface);
    Caption(card.Object(), "Title", "Producteditor", 52, {0.5f, 1}, {0, -70}, {800, 70}, TextAnchor::MiddleCenter);
    Caption(card.Object(), "Subtitle", "Kies een testproduct om te bewerken", 30, {0.5f, 1}, {0, -125}, {800, 44},
            TextAnchor::MiddleCenter, Style::MutedInk);
    screen.list_ = &ScrollList(card.Object(), "ProductList", {0, -180}, {800, 460});
    screen.status_ = &Caption(card.Object(), "Status", "", 28, {0.5f, 0}, {0, 190}, {800, 80}, TextAnchor::MiddleCenter,
                              Style::MutedInk);
    auto& refresh = Build::MakeButton(card.Object(), "BtnRefresh", "Vernieuwen", {0.5f, 0}, {-200, 90}, {340, 96},
                                      Style::Secondary, Style::Ink);
    auto& load = Build::MakeButton(card.Object(), "BtnLoad", "Openen", {0.5f, 0}, {200, 90}, {340, 96});
    screen.load_ = &load;
    // The handlers hold a Ref rather than a pointer and ask it again at each click, so a click
    // that comes after the screen has gone does nothing.
    Platform::Ref<UI_ProductEditorSelect> self = screen.MakeRef<UI_ProductEditorSelect>();
    screen.connections_.push_back(refresh.onClick.Add([self] {
        if (auto* s = self.Get()) s->Refresh();
    }));
    screen.connections_.push_back(load.onClick.Add([self] {
        if (auto* s = self.Get()) s->Load();
    }));
    return screen;
}

void UI_ProductEditorSelect::Start() {
    // HasMouse is a replaceable function that may be unset, and unset counts as having no mouse.
    // The screen then stays up with its message and a disabled load button, and the product list
    // is not requested.
    if (!EditorDevice::HasMouse || !EditorDevice::HasMouse()) {
        status_->text = "De producteditor werkt alleen met een muis.";
        load_->interactable = false;
        if (Messenger* m = Messenger::Instance())
            m->AddMessage("Foutmelding", "De producteditor werkt alleen met een muis. Open hem op een computer met een muis.");
        return;
    }
    Refresh();
}

// Asks for the list and returns at once; the rows are filled when the answer comes. The mouse is
// checked here again because the refresh button stays usable after Start has refused.
void UI_ProductEditorSelect::Refresh() {
    if (!EditorDevice::HasMouse || !EditorDevice::HasMouse()) return;
    auto* cm = Velto::CentralManager::Instance();
    if (!cm) return;
    status_->text = "laden...";
    // Numbers the request so that only the newest answer counts. If Refresh is pressed twice, the
    // first answer carries 1 while generation_ is already 2, and it is dropped even when it
    // arrives last.
    const uint64_t generation = ++generation_;
    Platform::Ref<UI_ProductEditorSelect> self = MakeRef<UI_ProductEditorSelect>();
    cm->GetTestProducts([self, generation](bool ok, std::optional<std::vector<Velto::Data::ProductReference>> list,
                                           const std::string& error) {
        auto* s = self.Get();
        if (!s || generation != s->generation_) return;
        // A failed request changes the status line and reports the error, but leaves the products,
        // the rows and the selection from an earlier success in place.
        if (!ok || !list) {
            s->status_->text = "De testproducten konden niet worden geladen.";
            if (Messenger* m = Messenger::Instance()) m->AddJsonErrorMessage("Foutmelding", error);
            return;
        }
        s->products_ = std::move(*list);
        // The selection is an index into the old list, so it must be cleared with it; otherwise it
        // could point at a different product.
        s->selected_.reset();
        s->status_->text = s->products_.empty() ? "Er zijn geen testproducten." : "";
        s->Rebuild();
    });
}

void UI_ProductEditorSelect::Rebuild() {
    // The click connections go before the buttons they belong to. The children are copied into a
    // vector first, so that destroying objects cannot disturb the sequence being looped over.
    rowClicks_.clear();
    for (Platform::Transform* child : std::vector<Platform::Transform*>(list_->GetTransform().Children()))
        Object().GetEngine().Destroy(child->Object());
    Platform::Ref<UI_ProductEditorSelect> self = MakeRef<UI_ProductEditorSelect>();
    for (size_t i = 0; i < products_.size(); ++i) {
        const bool on = selected_ && *selected_ == i;
        auto& row = Build::MakeButton(*list_, "Product " + products_[i].ID, products_[i].Name, {0.5f, 1},
                                      {0, -40 - 76.0f * static_cast<float>(i)}, {780, 68},
                                      on ? Style::Primary : Style::Secondary, on ? Style::Surface : Style::Ink);
        // The handler keeps the row's index, which matches products_ because the rows are made
        // again whenever that list is replaced. Select checks the range all the same.
        rowClicks_.push_back(row.onClick.Add([self, i] {
            if (auto* s = self.Get()) s->Select(i);
        }));
    }
    // Rows are 76 apart with 4 to spare at the end. Six products take 460, exactly the height of
    // the window, so scrolling starts with the seventh, at 536.
    FitList(*list_, 76.0f * static_cast<float>(products_.size()) + 4);
}

// Rebuilds all rows to move the highlight, since the colours of a row are set when it is made. An
// index outside the list leaves the old selection standing.
void UI_ProductEditorSelect::Select(size_t index) {
    if (index >= products_.size()) return;
    selected_ = index;
    Rebuild();
}

// Opens the chosen product by filling EditorSelection and raising an event; it loads no model
// itself. Without a selection it tells the user to choose one.
void UI_ProductEditorSelect::Load() {
    if (!selected_ || *selected_ >= products_.size()) {
        Platform::Log::Info("[UI_ProductEditorSelect.Load] nothing selected");
        status_->text = "Kies eerst een product.";
        return;
    }
    if (!EditorDevice::HasMouse || !EditorDevice::HasMouse()) return;
    const auto& ref = products_[*selected_];
    Platform::Log::Info("[UI_ProductEditorSelect.Load] opening test product " + ref.ID);
    // Both selections are set before the event, so that its listeners find them filled. The
    // reference comes from the test list, the metadata from a catalogue lookup by the same ID. The
    // preview later uses the reference's ID to find the product.
    EditorSelection::SelectedReference = ref;
    EditorSelection::SelectedProduct = Velto::ProductCatalogue::Instance().FindProductMetaDataByID(ref.ID);
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(ProductSelectedEvent{});
}

// ==== Editor ====

UI_ProductEditor& UI_ProductEditor::Build(SceneObject& owner) {
    auto& screen = owner.AddComponent<UI_ProductEditor>();
    SceneObject& canvas = EditorCanvas(owner, "ProductEditorCanvas", 10);
    screen.canvas = &canvas;
    Platform::Ref<UI_ProductEditor> self = screen.MakeRef<UI_ProductEditor>();

    // Left: the handles and the profiles.
    auto& left = Build::Panel(canvas, "ConnectorCard", {0, 1}, {24, -24}, {430, 560}, Style::Surface, 24);
    left.Rect()->pivot = {0, 1};
    Caption(left.Object(), "Title", "Punten", 34, {0, 1}, {28, -14}, {380, 50});
    screen.connectorList = &ScrollList(left.Object(), "ConnectorList", {0, -76}, {390, 470});
    auto& profiles = Build::Panel(canvas, "ProfileCard", {0, 0}, {24, 24}, {430, 440}, Style::Surface, 24);
    profiles.Rect()->pivot = {0, 0};
    Caption(profiles.Object(), "Title", "Profielen", 34, {0, 1}, {28, -14}, {380, 50});
    screen.profileList = &ScrollList(profiles.Object(), "ProfileList", {0, -76}, {390, 350});

    // Right: the pose of the selected handle and the material.
    auto& props = Build::Panel(canvas, "PropertyCard", {1, 1}, {-24, -24}, {430, 470}, Style::Surface, 24);
    props.Rect()->pivot = {1, 1};
    screen.header = &Caption(props.Object(), "Header", "none selected", 34, {0, 1}, {28, -14}, {380, 50});
    // The loop index is also the field number handed to ApplyTypedValue. Rows are 62 apart, from
    // -80 for X to -390 for RZ, within the card's height of 470.
    for (int i = 0; i < 6; ++i) {
        const float y = -80.0f - 62.0f * static_cast<float>(i);
        Caption(props.Object(), std::string("Caption") + kFieldCaptions[i], kFieldCaptions[i], 28, {0, 1}, {34, y},
                {80, 54});
        auto& f = Build::Field(props.Object(), kFieldNames[i], "0", {0, 1}, {120, y}, {280, 54});
        // The field takes free text, and deciding whether it is a usable number is left to
        // ApplyTypedValue. Half typed input can therefore stand in the field without moving the
        // handle.
        f.contentType = Platform::UI::ContentType::Standard;
        if (f.textComponent) f.textComponent->fontSize = 28;
        if (f.placeholder) f.placeholder->fontSize = 28;
        screen.fields[i] = &f;
        // Runs on each change of the text, so the handle follows while the user types.
        // RefreshFields writes its texts without notifying, which keeps the two from calling each
        // other in a circle.
        screen.connections_.push_back(f.onValueChanged.Add([self, i](const std::string& text) {
            if (auto* s = self.Get()) s->ApplyTypedValue(i, text);
        }));
        // Leaving a field that holds no usable number shows the handle's value again.
        screen.connections_.push_back(f.onEndEdit.Add([self](const std::string&) {
            if (auto* s = self.Get()) s->RefreshFields();
        }));
    }
    // The offset follows from the card above: that one starts at 24 and is 470 high, so it ends at
    // 494, and 18 of space gives 512. Changing the height of either card means changing this
    // number too.
    auto& mat = Build::Panel(canvas, "MaterialCard", {1, 1}, {-24, -512}, {430, 284}, Style::Surface, 24);
    mat.Rect()->pivot = {1, 1};
    Caption(mat.Object(), "Title", "Materiaal", 34, {0, 1}, {28, -14}, {380, 50});
    screen.glossyToggle = &MakeToggle(mat.Object(), "ToggleGlossy", "Glossy reflections", {24, -64});
    screen.specularToggle = &MakeToggle(mat.Object(), "ToggleSpecular", "Specular highlights", {24, -114});
    // Makes one row of label, minus, value and plus. This lambda captures by reference and is used
    // within Build alone, while the inner step lives on in the click handlers and so captures by
    // value. The property pointer stays valid because the callers pass string literals.
    auto stepper = [&](const std::string& name, const std::string& label, float y, Platform::UI::Text*& value,
                       const char* property) {
        Caption(mat.Object(), name + "Label", label, 28, {0, 1}, {28, y}, {200, 48});
        auto& minus = Build::MakeButton(mat.Object(), name + "Minus", "-", {0, 1}, {226, y}, {50, 48}, Style::Secondary,
                                        Style::Ink);
        value = &Caption(mat.Object(), name + "Value", "0.00", 28, {0, 1}, {280, y}, {84, 48}, TextAnchor::MiddleCenter);
        auto& plus = Build::MakeButton(mat.Object(), name + "Plus", "+", {0, 1}, {366, y}, {50, 48}, Style::Secondary,
                                       Style::Ink);
        auto step = [self, property](float d) {
            auto* s = self.Get();
            auto* c = EditController::Instance();
            if (!s || !c || !c->GetEditProduct()) return;
            EditProduct& p = *c->GetEditProduct();
            // Starts from the material's present value rather than the rounded text on screen. The
            // clamp keeps the result from 0 to 1: a step up from 0.98 gives 1, and a step down
            // from 0.02 gives 0.
            float v = std::clamp(p.Material->GetFloat(property) + d, 0.0f, 1.0f);
            // Wrapping the pointer in a std::string compares the characters; comparing the two
            // pointers would depend on where the literals are stored.
            if (std::string(property) == "_Glossiness") p.SetGlossiness(v);
            else p.SetMetallic(v);
            s->MaterialChanged();
        };
        screen.connections_.push_back(minus.onClick.Add([step] { step(-0.05f); }));
        screen.connections_.push_back(plus.onClick.Add([step] { step(0.05f); }));
    };
    stepper("Smoothness", "Smoothness", -172, screen.smoothnessValue, "_Glossiness");
    stepper("Reflection", "Reflection", -226, screen.reflectionValue, "_Metallic");
    // After the switch the widgets are read back from the material. With no product loaded
    // MaterialChanged returns early, so the toggle keeps the state the user gave it.
    screen.connections_.push_back(screen.glossyToggle->onValueChanged.Add([self](bool on) {
        auto* c = EditController::Instance();
        if (c && c->GetEditProduct()) c->GetEditProduct()->SetGlossyReflections(on);
        if (auto* s = self.Get()) s->MaterialChanged();
    }));
    screen.connections_.push_back(screen.specularToggle->onValueChanged.Add([self](bool on) {
        auto* c = EditController::Instance();
        if (c && c->GetEditProduct()) c->GetEditProduct()->SetSpecularHighlights(on);
        if (auto* s = self.Get()) s->MaterialChanged();
    }));

    // Bottom right: save, preview, exit.
    auto& bar = Build::Panel(canvas, "ActionBar", {1, 0}, {-24, 24}, {430, 250}, Style::Surface, 24);
    bar.Rect()->pivot = {1, 0};
    auto& save = Build::MakeButton(bar.Object(), "BtnSave", "Opslaan", {0.5f, 1}, {0, -22}, {380, 84});
    auto& preview = Build::MakeButton(bar.Object(), "BtnPreview", "Bekijk in testkamer", {0.5f, 1}, {0, -116},
                                      {380, 76}, Style::Secondary, Style::Ink);
    auto& exit = Build::MakeButton(bar.Object(), "BtnExit", "Stoppen", {0.5f, 1}, {0, -200}, {200, 44},
                                   Style::Surface, Style::MutedInk);
    if (auto* t = exit.Label()) t->fontSize = 26;
    screen.connections_.push_back(save.onClick.Add([] {
        if (auto* c = EditController::Instance()) {
            // When SaveConfig refuses, Uploading decides which message is shown: a running upload
            // or no loaded product.
            if (!c->SaveConfig())
                if (Messenger* m = Messenger::Instance())
                    m->AddNotification(c->Uploading() ? "Het uploaden loopt nog." : "Er is geen product geladen.");
        }
    }));
    // Prepares an empty test room, puts the editor out of sight and then raises the event. The
    // room must be selected before that, because the preview screen's Start does nothing without a
    // selected sub area.
    screen.connections_.push_back(preview.onClick.Add([] {
        auto* c = EditController::Instance();
        auto* cm = Velto::CentralManager::Instance();
        if (!c || !c->Product() || !cm) return;
        auto room = std::make_shared<Velto::Data::SubAreaData>();
        room->ID = "editor-preview";
        room->HasAreaPoints = true;
        // The corners make a square of 4000 by 4000 centred on the origin, listed in order around
        // its edge.
        room->AreaPoints = {{-2000, 2000}, {2000, 2000}, {2000, -2000}, {-2000, -2000}};
        room->AreaHeight = 2800;
        room->ConfigurationData = std::make_shared<Velto::Data::ConfigurationData>();
        cm->SetSelectedSubArea(room);
        // Every object of the editor goes out of sight, except the cameras.
        if (auto* g = Platform::Gizmo::TransformGizmo::Current()) g->ClearSelection();
        MouseMenu::CloseCurrent();
        // Looks for a camera in the whole subtree of each child, not just on the child itself, so
        // an object that carries its camera deeper down stays active as well.
        for (Platform::Transform* child : c->GetTransform().Children())
            if (!child->Object().GetComponentInChildren<Platform::Camera>(true)) child->Object().SetActive(false);
        if (auto* screen = c->Object().GetEngine().FindObjectOfType<UI_ProductEditor>(); screen && screen->canvas)
            screen->canvas->SetActive(false);
        ArvoTools::GlobalEvents::GlobalEventsManager::Raise(PreviewProductEvent{});
    }));
    // This handler does not call SaveConfig; saving is a separate action of the user.
    screen.connections_.push_back(exit.onClick.Add([] {
        MouseMenu::CloseCurrent();
        ArvoTools::GlobalEvents::GlobalEventsManager::Raise(FinishedEditingEvent{});
    }));
    return screen;
}

// Connects the screen to the controller if there is one, then to the mouse and the keyboard. An
// input manager already on this object is reused, so that clicks are not handled by two of them.
void UI_ProductEditor::Start() {
    if (auto* c = EditController::Instance()) Bind(*c);
    // The right clicks of the scene.
    auto* input = Object().GetComponent<EditInputManager>();
    if (!input) input = &Object().AddComponent<EditInputManager>();
    Platform::Ref<UI_ProductEditor> self = MakeRef<UI_ProductEditor>();
    connections_.push_back(input->MouseClicked.Add([self](int, Vector2 at, HitType type, SceneObject* hit) {
        if (auto* s = self.Get()) s->OpenContextMenu(at, static_cast<int>(type), hit);
    }));
    // Escape closes the context menu; Delete removes the selected handle (not the model, and
    // not while a field has the keyboard).
    keys_ = Platform::UI::EventSystem::AddKeyHandler(Platform::UI::EventSystem::kKeyOrderPanel, [](Platform::UI::Key key) {
        if (key == Platform::UI::Key::Escape && MouseMenu::Current()) {
            MouseMenu::CloseCurrent();
            return true;
        }
        if (key != Platform::UI::Key::Delete || Platform::UI::EventSystem::Selected()) return false;
        auto* gizmo = Platform::Gizmo::TransformGizmo::Current();
        SceneObject* first = gizmo ? gizmo->FirstSelected() : nullptr;
        if (!first || (first->Layer() != ProductEditorLayers::Connector &&
                       first->Layer() != ProductEditorLayers::SubConnector))
            return false;
        gizmo->DeleteSelection();
        return true;
    });
}

// The key handler is registered with the event system and not with a widget of this screen, so it
// is disconnected here explicitly. An open context menu is closed too, as its entries act on the
// editor's handles.
void UI_ProductEditor::OnDestroy() {
    connections_.clear();
    keys_.Disconnect();
    MouseMenu::CloseCurrent();
}

// Subscribes to the controller and decides which parts of the screen each event redraws. The
// bound_ flag makes a second call harmless; without it each change would be handled twice.
void UI_ProductEditor::Bind(EditController& c) {
    if (bound_) return;
    bound_ = true;
    Platform::Ref<UI_ProductEditor> self = MakeRef<UI_ProductEditor>();
    connections_.push_back(c.ProductReady.Add([self] {
        auto* s = self.Get();
        if (!s) return;
        auto* ctl = EditController::Instance();
        if (auto* cam = s->Object().GetEngine().FindObjectOfType<EditorCamera>(); cam && ctl && ctl->GetEditProduct())
            cam->Frame(ctl->GetEditProduct()->BoxSize);
        s->RebuildConnectorList();
        s->RebuildProfileList();
        s->RefreshFields();
        s->MaterialChanged();
    }));
    // The connector list is rebuilt as well as the fields because the highlight is part of how its
    // rows are made.
    connections_.push_back(c.ConnectorSelectionChanged.Add([self](const void*, Connector*) {
        if (auto* s = self.Get()) {
            s->RefreshFields();
            s->RebuildConnectorList();
        }
    }));
    connections_.push_back(c.ConnectorChanged.Add([self](const void* sender, Connector*) {
        auto* s = self.Get();
        // Typed edits pass this screen as the sender. Skipping the refresh for them keeps the
        // panel from rewriting values in answer to its own input, while a change from elsewhere
        // does update the fields.
        if (s && sender != s) s->RefreshFields();
        // Runs for the screen's own edits too, since whether a location has a handle is looked up
        // during the rebuild and may differ after a change.
        if (s) s->RebuildProfileList();
    }));
    connections_.push_back(c.ConnectorRemoved.Add([self](const void*, Connector*) {
        if (auto* s = self.Get()) {
            s->RebuildConnectorList();
            s->RebuildProfileList();
            s->RefreshFields();
        }
    }));
    connections_.push_back(c.ConnectorAddedToProfileGroup.Add([self] {
        if (auto* s = self.Get()) {
            s->RebuildProfileList();
            s->RebuildConnectorList();
        }
    }));
    // A product loaded before this call has already sent its ProductReady, so the lists and fields
    // are filled here directly.
    if (c.Product()) {
        RebuildConnectorList();
        RebuildProfileList();
        RefreshFields();
        MaterialChanged();
    }
}

// Writes one typed axis to the selected handle and returns whether it did. Text that
// ReadTypedNumber rejects, with separate limits for position and rotation, leaves the handle where
// it was.
bool UI_ProductEditor::ApplyTypedValue(int field, const std::string& text) {
    auto* c = EditController::Instance();
    if (!c || !c->SelectedConnector || field < 0 || field > 5) return false;
    const bool position = field < 3;
    std::optional<float> v =
        EditController::ReadTypedNumber(text, position ? EditController::kMaxPosition : EditController::kMaxRotation);
    if (!v) return false;  // not (yet) a usable number: the handle stays
    Connector& h = *c->SelectedConnector;
    if (position) {
        // The whole vector is read, one axis replaced and the vector written back, so the other
        // two axes keep their values. For rotation the field number is shifted by three: field 4
        // changes r[1].
        Vector3 p = h.Position();
        p[field] = *v;
        h.SetPosition(this, p);
    } else {
        Vector3 r = h.Rotation();
        r[field - 3] = *v;
        h.SetRotation(this, r);
    }
    return true;
}

// Shows the selected handle's name and pose, or zeros when none is selected. It can be called at
// any time, also before Build has set the header and fields.
void UI_ProductEditor::RefreshFields() {
    auto* c = EditController::Instance();
    Connector* h = c ? c->SelectedConnector : nullptr;
    if (header) header->text = h ? h->Name() : "none selected";
    const Vector3 p = h ? h->Position() : Vector3(0.0f), r = h ? h->Rotation() : Vector3(0.0f);
    for (int i = 0; i < 6; ++i) {
        // The field being typed in is left alone; otherwise a refresh during typing would replace
        // the unfinished text.
        if (!fields[i] || fields[i]->IsFocused()) continue;
        // Positions get three decimals and rotations one, so 1.23456 shows as 1.235. Because the
        // text is set without notifying, that rounded value does not travel back through
        // ApplyTypedValue into the handle.
        fields[i]->SetTextWithoutNotify(i < 3 ? Fixed(p[i], 3) : Fixed(r[i - 3], 1));
    }
}

// Copies the material's state to the widgets. The toggles are set without notifying, since their
// handlers call this method and would otherwise be started again. The switches are stored as
// floats, and exactly 1 counts as on.
void UI_ProductEditor::MaterialChanged() {
    auto* c = EditController::Instance();
    if (!c || !c->GetEditProduct() || !c->GetEditProduct()->Material) return;
    const auto& m = *c->GetEditProduct()->Material;
    glossyToggle->SetIsOnWithoutNotify(m.GetFloat("_GlossyReflections") == 1.0f);
    specularToggle->SetIsOnWithoutNotify(m.GetFloat("_SpecularHighlights") == 1.0f);
    smoothnessValue->text = Fixed(m.GetFloat("_Glossiness"), 2);
    reflectionValue->text = Fixed(m.GetFloat("_Metallic"), 2);
}

// Makes the list anew from the controller's handles, grouped under headers, and brings the
// selected one into view. The connections and the border pointers are dropped first because they
// refer to rows that are about to be destroyed.
void UI_ProductEditor::RebuildConnectorList() {
    listClicks_.clear();
    listBorders_.clear();
    if (!connectorList) return;
    for (Platform::Transform* child : std::vector<Platform::Transform*>(connectorList->GetTransform().Children()))
        Object().GetEngine().Destroy(child->Object());
    auto* c = EditController::Instance();
    if (!c) return;
    std::vector<Connector*> ordered = c->Connectors;
    // Sorts a copy, so the controller's own order is untouched. Sorting by type keeps the
    // SUBPRODUCT handles together, which the header test below relies on to write their header
    // once; the stable sort keeps the original order within a type.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](Connector* a, Connector* b) { return static_cast<int>(a->Type) < static_cast<int>(b->Type); });
    // y runs downwards from 0 into the negative, while the selected band is kept as positive
    // distances from the top. A top of -1 means that no row was selected.
    float y = 0, selectedTop = -1, selectedBottom = -1;
    int lastGroup = -1;
    for (Connector* h : ordered) {
        const int group = h->Type == ConnectorType::SUBPRODUCT ? 1 : 0;
        if (group != lastGroup) {
            auto& t = Caption(*connectorList, "ListHeader", group ? "SubProducts" : "Connections", 26, {0.5f, 1},
                              {0, y}, {370, 40}, TextAnchor::MiddleLeft, Style::MutedInk);
            (void)t;
            y -= 44;
            lastGroup = group;
        }
        const bool on = h == c->SelectedConnector;
        // With one header above it, the first row has y = -44, so its band runs from 44 to 102;
        // the next runs from 102 to 160.
        if (on) selectedTop = -y, selectedBottom = 58 - y;
        // The border is 380 by 52 and the centred button 372 by 44, which leaves a rim of 4 around
        // it. The selected row's rim takes the primary colour.
        auto& border = Build::Panel(*connectorList, "Item " + h->Name(), {0.5f, 1}, {0, y - 2}, {380, 52},
                                    on ? Style::Primary : Style::Surface, 12);
        auto& b = Build::MakeButton(border.Object(), "ItemButton", h->Name(), {0.5f, 0.5f}, {0, 0}, {372, 44},
                                    on ? kAccentSoft : Style::FieldBack, Style::Ink);
        if (auto* l = b.Label()) l->fontSize = 26;
        auto& swatch = Build::Panel(b.Object(), "Swatch", {0, 0.5f}, {22, 0}, {20, 20}, h->Color(), 10);
        (void)swatch;
        listBorders_.emplace_back(h, &border);
        // The row holds a Ref to its handle because the handle may be removed before the list is
        // rebuilt; a click then finds nothing and does nothing.
        Platform::Ref<Connector> ref = h->MakeRef<Connector>();
        listClicks_.push_back(b.onClick.Add([ref] {
            auto* ctl = EditController::Instance();
            if (Connector* x = ref.Get(); x && ctl) ctl->SetSelectedConnector(nullptr, x);
        }));
        y -= 58;
    }
    FitList(*connectorList, -y);
    // Must follow FitList, since the scroll is limited by the content height set there. Without a
    // selected row the list keeps its scroll position.
    if (selectedTop >= 0) ScrollIntoView(*connectorList, selectedTop, selectedBottom);
}

// Returns the texts from top to bottom, headers included. A header has its text on the child
// itself, a row has it on a button deeper down. Children marked as destroyed are skipped, so rows
// from before a rebuild are not reported.
std::vector<std::string> UI_ProductEditor::ConnectorListLabels() const {
    std::vector<std::string> out;
    if (!connectorList) return out;
    for (Platform::Transform* child : connectorList->GetTransform().Children()) {
        if (child->Object().IsDestroyed()) continue;
        if (auto* t = child->Object().GetComponent<Platform::UI::Text>()) out.push_back(t->text);
        else if (auto* b = child->Object().GetComponentInChildren<Platform::UI::Button>(true))
            if (auto* l = b->Label()) out.push_back(l->text);
    }
    return out;
}

// Lists the product's variation groups, their profiles and the locations in each profile. Heights
// add up as 42 for a group, 36 for a profile and 44 for a location: one group with two profiles of
// two and one locations takes 42 + 36 + 88 + 36 + 44 = 246.
void UI_ProductEditor::RebuildProfileList() {
    profileClicks_.clear();
    if (!profileList) return;
    for (Platform::Transform* child : std::vector<Platform::Transform*>(profileList->GetTransform().Children()))
        Object().GetEngine().Destroy(child->Object());
    auto* c = EditController::Instance();
    if (!c || !c->Product()) return;
    float y = 0;
    for (const auto& g : c->Product()->VariationGroups()) {
        // Empty entries and groups without profiles are passed over before their header is placed,
        // so they take no room.
        if (!g || g->Profiles.empty()) continue;
        Caption(*profileList, "GroupHeader", g->Name + ":" + g->ProfileGroupName.value_or(""), 26, {0.5f, 1},
                {0, y}, {370, 40}, TextAnchor::MiddleLeft, Style::MutedInk);
        y -= 42;
        for (size_t pi = 0; pi < g->Profiles.size(); ++pi) {
            auto& profile = g->Profiles[pi];
            auto& ph = Caption(*profileList, "ProfileHeader", profile.Name, 26, {0.5f, 1}, {10, y}, {350, 36});
            ph.Object().GetTransform().SetLocalScale({0.9f, 0.9f, 1.0f});
            y -= 36;
            for (size_t li = 0; li < profile.Locations.size(); ++li) {
                // The result may be null when no handle belongs to the location. The row is then
                // shown in the secondary colour, and its empty Ref makes a click on it do nothing.
                Connector* bound = c->FindConnectorFor(profile.Locations[li]);
                auto& row = Build::Node(*profileList, "ProfileItem", {0.5f, 1}, {14, y}, {350, 44});
                row.Object().GetTransform().SetLocalScale({0.9f, 0.9f, 1.0f});
                // The label is the location's index in the profile, so the numbers close up after
                // a removal: from 0, 1, 2 without the middle one the list shows 0 and 1.
                auto& item = Build::MakeButton(row.Object(), "ProfileItemButton", std::to_string(li), {0, 0.5f},
                                               {0, 0}, {284, 40}, bound ? Style::FieldBack : Style::Secondary,
                                               Style::Ink);
                if (auto* l = item.Label()) l->fontSize = 24;
                auto& remove = Build::MakeButton(row.Object(), "ProfileItemRemove", "x", {1, 0.5f}, {0, 0}, {52, 40},
                                                 Style::Secondary, Style::Ink);
                // The remove button keeps IDs and an index instead of pointers, because the
                // product's groups and locations can change between making the row and clicking
                // it.
                const std::string groupId = g->ID, id = profile.Locations[li].ID;
                Platform::Ref<Connector> ref = bound ? bound->MakeRef<Connector>() : Platform::Ref<Connector>();
                profileClicks_.push_back(item.onClick.Add([ref] {
                    auto* ctl = EditController::Instance();
                    if (Connector* x = ref.Get(); x && ctl) ctl->SetSelectedConnector(nullptr, x);
                }));
                Platform::Ref<UI_ProductEditor> self = MakeRef<UI_ProductEditor>();
                profileClicks_.push_back(remove.onClick.Add([self, groupId, pi, id] {
                    auto* ctl = EditController::Instance();
                    if (!ctl || !ctl->Product()) return;
                    auto group = ctl->Product()->GetVariationGroupByID(groupId);
                    if (!group || pi >= group->Profiles.size()) return;
                    auto& locs = group->Profiles[pi].Locations;
                    // The location is found by its ID, as its index may have shifted after another
                    // removal. If it is already gone nothing is erased, but the list is still
                    // brought up to date.
                    auto it = std::find_if(locs.begin(), locs.end(), [&](const PosRot& l) { return l.ID == id; });
                    if (it != locs.end()) locs.erase(it);
                    if (auto* s = self.Get()) s->RebuildProfileList();
                }));
                y -= 44;
            }
        }
    }
    FitList(*profileList, -y);
}

// Works like ConnectorListLabels. In a location row the item button is created before the remove
// button, so the search meets the index label first and the "x" is not what gets reported.
std::vector<std::string> UI_ProductEditor::ProfileListLabels() const {
    std::vector<std::string> out;
    if (!profileList) return out;
    for (Platform::Transform* child : profileList->GetTransform().Children()) {
        if (child->Object().IsDestroyed()) continue;
        if (auto* t = child->Object().GetComponent<Platform::UI::Text>()) out.push_back(t->text);
        else if (auto* b = child->Object().GetComponentInChildren<Platform::UI::Button>(true))
            if (auto* l = b->Label()) out.push_back(l->text);
    }
    return out;
}

// Chooses title and entries by what was clicked and opens the menu at the click position. The
// entries run later, so they hold IDs or Refs and look up the controller, group or handle again
// when chosen.
void UI_ProductEditor::OpenContextMenu(Vector2 at, int hitType, SceneObject* hit) {
    auto* c = EditController::Instance();
    if (!c || !canvas) return;
    std::vector<MouseMenu::Item> items;
    std::string title;
    switch (static_cast<HitType>(hitType)) {
    case HitType::MODEL: {
        title = c->Product() ? c->Product()->Name : "Model";
        for (const std::string& name : c->GetUniqueVariationGroupNames()) {
            auto group = c->Product()->GetVariationGroupByName(name);
            if (!group) continue;
            // The entry keeps the group's ID and the position of the right click, so the new
            // location is requested where the model was clicked and not where the menu entry was.
            const std::string id = group->ID;
            char label[256];
            // A long group name is cut to fit the buffer; this affects the label alone, as the
            // action uses the ID.
            std::snprintf(label, sizeof label, "Create '%s' location", name.c_str());
            items.emplace_back(label, [id, at] {
                if (auto* ctl = EditController::Instance()) ctl->AddSubproductAnchor(id, at);
            });
        }
        break;
    }
    case HitType::CONNECTOR: {
        Connector* h = hit ? hit->GetComponent<Connector>() : nullptr;
        if (!h) return;
        title = h->Name();
        Platform::Ref<Connector> ref = h->MakeRef<Connector>();
        items.emplace_back("Align to Surface", [ref] {
            if (Connector* x = ref.Get()) x->Align();
        });
        // Removal is offered for SUBPRODUCT handles and sub connections for MECHANICAL ones. Other
        // types get the alignment entry and, where a group matches, the profile entries.
        if (h->Type == ConnectorType::SUBPRODUCT) {
            items.emplace_back("Remove Subproduct", [ref] {
                auto* ctl = EditController::Instance();
                if (Connector* x = ref.Get(); x && ctl) ctl->RemoveConnector(x);
            });
        } else if (h->Type == ConnectorType::MECHANICAL) {
            items.emplace_back("Add SubConnection", [ref] {
                if (Connector* x = ref.Get()) {
                    x->ShowSubConnectors();
                    x->AddNewSubConnector();
                }
            });
        }
        if (c->Product())
            if (auto group = c->Product()->GetVariationGroupByID(h->ID))
                for (size_t i = 0; i < group->Profiles.size(); ++i) {
                    const std::string gid = group->ID;
                    items.emplace_back("Add to " + group->Profiles[i].Name, [ref, gid, i] {
                        auto* ctl = EditController::Instance();
                        Connector* x = ref.Get();
                        if (!ctl || !x || !ctl->Product()) return;
                        auto g = ctl->Product()->GetVariationGroupByID(gid);
                        // The index is checked again because the group may have fewer profiles by
                        // now. The handle's uniqueID tells the controller which location to add.
                        if (g && i < g->Profiles.size()) ctl->AddLocToProfile(g->Profiles[i], x->uniqueID());
                    });
                }
        break;
    }
    case HitType::SUBCONNECTOR: {
        SubConnector* sc = hit ? hit->GetComponent<SubConnector>() : nullptr;
        if (!sc || !sc->Parent) return;
        title = "SubConnector";
        Platform::Ref<SubConnector> ref = sc->MakeRef<SubConnector>();
        items.emplace_back("Remove SubConnection", [ref] {
            // Removal goes through the parent connector, which is read again here, as it may have
            // been unset since the menu was opened.
            if (SubConnector* x = ref.Get(); x && x->Parent) x->Parent->RemoveSubConnector(x);
        });
        break;
    }
    case HitType::NONE:
        return;
    }
    MouseMenu::Open(*canvas, at, title, items);
}

// ==== Preview ====

UI_ProductEditorPreview& UI_ProductEditorPreview::Build(SceneObject& owner) {
    auto& screen = owner.AddComponent<UI_ProductEditorPreview>();
    // The order of 12 puts this canvas above the editor's own, which uses 10.
    SceneObject& canvas = EditorCanvas(owner, "ProductEditorPreviewCanvas", 12);
    auto& bar = Build::Panel(canvas, "PreviewBar", {0, 1}, {24, -24}, {430, 140}, Style::Surface, 24);
    bar.Rect()->pivot = {0, 1};
    auto& back = Build::MakeButton(bar.Object(), "BtnBack", "Terug naar de editor", {0.5f, 0.5f}, {0, 0}, {380, 84});
    Platform::Ref<UI_ProductEditorPreview> self = screen.MakeRef<UI_ProductEditorPreview>();
    screen.connections_.push_back(back.onClick.Add([self] {
        if (auto* s = self.Get()) s->Back();
    }));
    return screen;
}

// Builds the test room first and places the product when the room is finished. Both steps answer
// through callbacks, so each checks that the screen still exists.
void UI_ProductEditorPreview::Start() {
    Platform::Engine& engine = Object().GetEngine();
    auto* cm = Velto::CentralManager::Instance();
    if (!cm || !cm->SelectedSubArea()) return;
    if (Loader* l = Loader::Instance()) l->Show("laden...");
    Velto::SubAreaBuilder* builder = Velto::SubAreaBuilder::Instance();
    // An existing builder is used as it is. One made here is remembered in builder_, so that Back
    // destroys just what this screen created; the controller below is treated the same way.
    if (!builder) {
        builder = &engine.CreateObject("SubAreaBuilder").AddComponent<Velto::SubAreaBuilder>();
        builder_ = builder->Object().MakeRef();
    }
    if (!engine.Find("ProductController"))
        if (SceneObject* pc = Platform::Templates::Instance().Instantiate(engine, "ProductController"))
            controller_ = pc->MakeRef();
    Platform::Ref<UI_ProductEditorPreview> self = MakeRef<UI_ProductEditorPreview>();
    builder->BuildSubArea(cm->SelectedSubArea(), [self] {
        // The loader is hidden before the check on the screen, so it also disappears when the user
        // has gone back while the room was being built.
        if (Loader* l = Loader::Instance()) l->Hide();
        if (!self.Get() || !EditorSelection::SelectedReference) return;
        const std::string id = EditorSelection::SelectedReference->ID;
        Velto::ProductCatalogue::Instance().FindTestProduct(id, [self](bool ok, EditController::ProductPtr product) {
            // If the product cannot be found the preview stays open with an empty room and shows
            // no message.
            if (!self.Get() || !ok || !product) return;
            if (auto* pc = Velto::ProductController::Instance())
                if (Velto::Product* p = pc->CreateProduct(*product)) p->Place(false);
        });
    });
}

// Takes down the preview and restores the editor. The SelectedReference is left set, so the choice
// of test product is still known afterwards.
void UI_ProductEditorPreview::Back() {
    EditorSelection::SelectedProduct.reset();
    // The test room and its product go; the editor's own scene comes back.
    Platform::Engine& engine = Object().GetEngine();
    // Products and room are removed through their controller and builder, so this has to come
    // before those two are destroyed further down.
    if (auto* pc = Velto::ProductController::Instance())
        for (Velto::Product* p : pc->Products()) pc->RemoveProduct(p, false);
    if (auto* builder = Velto::SubAreaBuilder::Instance()) {
        if (Platform::Transform* geometry = builder->Geometry()) engine.Destroy(geometry->Object());
        if (auto* room = builder->CurrentSubArea()) engine.Destroy(room->Object());
    }
    // The Refs are empty when Start reused existing objects, and those are then left alone.
    for (auto* made : {&builder_, &controller_})
        if (SceneObject* o = made->Get(); o && !o->IsDestroyed()) engine.Destroy(*o);
    if (auto* cm = Velto::CentralManager::Instance()) cm->SetSelectedSubArea(nullptr);
    // The editor's objects hidden for the preview come back, the gizmo's own excepted.
    if (auto* ctl = EditController::Instance())
        for (Platform::Transform* child : ctl->GetTransform().Children())
            if (child->Object().Name().find(" Gizmo") == std::string::npos) child->Object().SetActive(true);
    if (auto* screen = Object().GetEngine().FindObjectOfType<UI_ProductEditor>(); screen && screen->canvas)
        screen->canvas->SetActive(true);
    // Raised last, when the room is gone and the editor's objects are active again, so that
    // listeners meet the restored scene.
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(ExitPreviewProductEvent{});
}

}  // namespace Velto::UI
