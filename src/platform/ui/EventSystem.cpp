/*
 * Turns screen points, wheel notches, text and keys into calls on UI widgets. One depth-first walk
 * over the active canvases carries alpha, group flags and the clip rectangle downwards; the hit
 * test keeps the last graphic that matches, and a climb through its parents finds the widget for
 * each kind of event. A press, its possible drag and the keyboard focus live in one PointerState,
 * so moves and releases count only after a PointerDown. That state starts afresh when the current
 * engine changes. Key handlers are held apart from it and are asked before the focused widget.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Engine.h"
#include "platform/Process.h"
#include "platform/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UIWalk.h"

namespace Platform::UI {

GroupState GroupStateOf(const SceneObject& object) {
    GroupState s;
    for (const Transform* t = &object.GetTransform(); t; t = t->Parent())
        if (auto* g = t->Object().GetComponent<CanvasGroup>(); g && g->Enabled()) {
            s.alpha *= g->alpha;
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
        }
    return s;
}

namespace {

// The state is passed by value: what a node adds reaches its descendants but not its siblings.
void WalkNode(SceneObject& o, WalkState state, const std::function<void(SceneObject&, const WalkState&)>& visit) {
    if (!o.ActiveSelf() || o.IsDestroyed()) return;
    if (auto* g = o.GetComponent<CanvasGroup>(); g && g->Enabled()) {
        state.alpha *= g->alpha;
        state.interactable = state.interactable && g->interactable;
        state.blocksRaycasts = state.blocksRaycasts && g->blocksRaycasts;
    }
    // Called before the node's own mask is applied, since a mask clips descendants and not the
    // element that carries it.
    visit(o, state);
    Rect clipRect;
    if (auto* m = o.GetComponent<RectMask>(); m && m->Enabled())
        if (auto* rt = o.GetComponent<RectTransform>()) {
            Rect r = rt->ScreenRect();
            // Nested masks intersect. A mask spanning x 0 to 100 inside one spanning 60 to 200
            // leaves x 60 with width 40; masks that don't overlap end with size 0 instead of a
            // negative one.
            if (state.clip) {
                float x0 = std::max(r.x, state.clip->x), y0 = std::max(r.y, state.clip->y);
                float x1 = std::min(r.x + r.width, state.clip->x + state.clip->width);
                float y1 = std::min(r.y + r.height, state.clip->y + state.clip->height);
                r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
            }
            clipRect = r;
            // Points at a local of this call, which outlives the walk of the children below. A
            // visitor must not keep the pointer after it returns.
            state.clip = &clipRect;
        }
    // Children may be reordered by a visit; walk a snapshot.
    std::vector<Transform*> children = o.GetTransform().Children();
    for (Transform* c : children) WalkNode(c->Object(), state, visit);
}

}  // namespace

void WalkObjects(const std::function<void(SceneObject&, const WalkState&)>& visit) {
    for (Canvas* c : Canvas::ActiveCanvases()) {
        // WalkNode checks only a node's own active flag, so an inactive parent above the canvas
        // has to be caught here.
        if (!c->Object().ActiveInHierarchy()) continue;
        WalkNode(c->Object(), WalkState{}, visit);
    }
}

void WalkGraphics(const std::function<void(Graphic&, const WalkState&)>& visit) {
    WalkObjects([&](SceneObject& o, const WalkState& s) {
        for (Graphic* g : o.GetComponents<Graphic>())
            if (g->Enabled()) visit(*g, s);
    });
}

Graphic* RaycastTop(Vector2 p) {
    // Rectangles must be up to date before they are tested, or a tap could land where an element
    // used to be.
    RebuildLayouts();
    Graphic* top = nullptr;
    WalkGraphics([&](Graphic& g, const WalkState& s) {
        if (!g.raycastTarget || !s.blocksRaycasts) return;
        if (s.clip && !s.clip->Contains(p)) return;
        RectTransform* rt = g.Rect();
        // No early exit: the walk runs in draw order, so a later match lies on top and replaces
        // the earlier one.
        if (rt && rt->ContainsScreenPoint(p)) top = &g;
    });
    return top;
}

bool IsPointerOverUI(Vector2 screenPoint) { return RaycastTop(screenPoint) != nullptr; }

namespace {

// Widgets are held as Ref and fetched with Get() at each use, with a null test, because handlers
// may close or destroy things between a press and its release.
struct PointerState {
    Engine* engine = nullptr;
    bool down = false;
    bool dragging = false;
    Vector2 pressPosition{0.0f};
    Vector2 lastPosition{0.0f};
    Ref<UIBehaviour> pressed;   // receives up and click
    Ref<UIBehaviour> dragged;   // receives the drag
    Ref<UIBehaviour> dragCandidate;
    Ref<UIBehaviour> selected;  // keyboard focus
    bool deselectOnUp = false;
    Ref<UIBehaviour> focusAtDown;
};

PointerState& Stored() {
    static PointerState s;
    return s;
}
bool g_enrolled = false;  // main thread only

// Access for all input calls. A press or focus from a previous engine is dropped here, and the
// reset is enrolled on first use and again after each Reset.
PointerState& State() {
    if (!g_enrolled) {
        g_enrolled = true;
        Process::Enrol("UI.EventSystem", &EventSystem::Reset);
    }
    PointerState& s = Stored();
    if (s.engine != Engine::Current()) {
        s = PointerState{};
        s.engine = Engine::Current();
    }
    return s;
}

// Returns the nearest active widget, from the hit graphic upwards, that handles this kind. A label
// inside a button thus leads to the button, and one press can find different widgets for click,
// drag and select.
UIBehaviour* HandlerFrom(Graphic* g, UIEvent kind) {
    if (!g) return nullptr;
    for (Transform* t = &g->Object().GetTransform(); t; t = t->Parent()) {
        for (UIBehaviour* b : t->Object().GetComponents<UIBehaviour>())
            if (b->IsActiveAndEnabled() && b->Handles(kind)) return b;
        if (t->Object().GetComponent<Canvas>() && !t->Parent()) break;
    }
    return nullptr;
}

}  // namespace

namespace EventSystem {

void PointerDown(Vector2 p) {
    PointerState& s = State();
    s.down = true;
    s.dragging = false;
    s.pressPosition = s.lastPosition = p;
    Graphic* hit = RaycastTop(p);
    PointerEvent e{p, p, {0, 0}};
    UIBehaviour* down = HandlerFrom(hit, UIEvent::PointerDown);
    UIBehaviour* click = HandlerFrom(hit, UIEvent::Click);
    UIBehaviour* select = HandlerFrom(hit, UIEvent::Select);
    s.dragCandidate = Ref<UIBehaviour>();
    if (UIBehaviour* d = HandlerFrom(hit, UIEvent::Drag)) s.dragCandidate = d->MakeRef<UIBehaviour>();
    s.pressed = Ref<UIBehaviour>();
    // The click handler wins over the one for PointerDown, because PointerUp compares this widget
    // with the click handler under the release.
    if (click) s.pressed = click->MakeRef<UIBehaviour>();
    else if (down) s.pressed = down->MakeRef<UIBehaviour>();
    // Pressing a field gives it the focus. Pressing elsewhere takes the focus away, but only
    // when the press ends: losing the focus can move the layout (the keyboard lift), and the
    // press must still be released over the button it began on.
    s.deselectOnUp = false;
    if (select && select != s.selected.Get()) SetSelected(select);
    else if (!select && s.selected.Get()) {
        s.deselectOnUp = true;
        s.focusAtDown = s.selected;
    }
    // Sent last, when the press and the focus are already recorded, so the widget sees the
    // finished state if it asks.
    if (down) down->OnPointerDown(e);
}

void PointerMove(Vector2 p) {
    PointerState& s = State();
    if (!s.down) return;
    PointerEvent e{p, s.pressPosition, p - s.lastPosition};
    s.lastPosition = p;
    // Measured from the press and not from the last move, so slow movement adds up. From (100,
    // 100) to (106, 108) is exactly 10 and still a press; (107, 108) starts a drag.
    if (!s.dragging && glm::length(p - s.pressPosition) > DragThreshold) {
        if (UIBehaviour* d = s.dragCandidate.Get()) {
            s.dragging = true;
            s.dragged = s.dragCandidate;
            // The pressed widget gets its release now, as the later PointerUp will no longer reach
            // it. It is skipped when it is the drag handler itself.
            if (UIBehaviour* pr = s.pressed.Get(); pr && pr != d) pr->OnPointerUp(e);
            s.pressed = Ref<UIBehaviour>();
            d->OnBeginDrag(e);
        }
    }
    // The move that starts a drag also delivers its first OnDrag, so the distance of that move is
    // not lost.
    if (s.dragging)
        if (UIBehaviour* d = s.dragged.Get()) d->OnDrag(e);
}

void PointerUp(Vector2 p) {
    PointerState& s = State();
    if (!s.down) return;
    // Must run while down is still true. It delivers the last stretch of a drag, and a release far
    // from the press becomes a drag instead of a click even when no move came between.
    PointerMove(p);
    s.down = false;
    // A destructor, so the delayed loss of focus happens on each way out below: after a drag,
    // without a pressed widget and after the click.
    struct DeselectAfter {
        PointerState& s;
        ~DeselectAfter() {
            // Unless the click itself gave the focus somewhere else.
            if (s.deselectOnUp && s.selected.Get() && s.selected.Get() == s.focusAtDown.Get()) SetSelected(nullptr);
            s.deselectOnUp = false;
        }
    } deselectAfter{s};
    PointerEvent e{p, s.pressPosition, {0, 0}};
    if (s.dragging) {
        if (UIBehaviour* d = s.dragged.Get()) d->OnEndDrag(e);
        s.dragging = false;
        s.dragged = Ref<UIBehaviour>();
        return;
    }
    UIBehaviour* pr = s.pressed.Get();
    // Cleared before the callbacks, so input they cause starts without an old press.
    s.pressed = Ref<UIBehaviour>();
    if (!pr) return;
    pr->OnPointerUp(e);
    // A click needs the release over the same element that was pressed.
    if (pr->Handles(UIEvent::Click) && pr->IsActiveAndEnabled() &&
        HandlerFrom(RaycastTop(p), UIEvent::Click) == pr)
        pr->OnPointerClick(e);
}

// Needs no press: the target is looked up anew for each turn of the wheel.
bool Scroll(Vector2 p, float notches) {
    UIBehaviour* handler = HandlerFrom(RaycastTop(p), UIEvent::Scroll);
    if (!handler) return false;
    handler->OnScroll(notches);
    return true;
}

void Tap(Vector2 p) {
    PointerDown(p);
    PointerUp(p);
}

bool IsPointerDown() { return State().down; }

void TextInput(const std::string& utf8) {
    if (UIBehaviour* b = State().selected.Get(); b && b->IsActiveAndEnabled()) b->OnTextInput(utf8);
}

namespace {
// Shared store of key handlers. Connections refer to it weakly and by id, so a connection does not
// keep it alive.
struct KeyHandlers final : Detail::SignalCore {
    struct Entry {
        int id;
        int order;
        std::function<bool(Key)> handler;
    };
    std::vector<Entry> entries;
    int lastId = 0;
    void Remove(int id) override {
        std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
    }
    bool Holds(int id) const override {
        return std::any_of(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
    }
};
const std::shared_ptr<KeyHandlers>& Handlers() {
    static const std::shared_ptr<KeyHandlers> handlers = std::make_shared<KeyHandlers>();
    return handlers;
}
}  // namespace

Connection AddKeyHandler(int order, std::function<bool(Key)> handler) {
    const auto& h = Handlers();
    // Ids only grow, so a larger id means added later; KeyPress uses that to order equal ranks.
    const int id = ++h->lastId;
    h->entries.push_back({id, order, std::move(handler)});
    return Connection(std::weak_ptr<Detail::SignalCore>(h), id);
}

void KeyPress(Key key) {
    // Over a snapshot: a handler may close its window and so remove itself or another.
    std::vector<KeyHandlers::Entry> asked = Handlers()->entries;
    // Handlers added as id 1 order 0, id 2 order 100 and id 3 order 0 are asked 2, 3, 1.
    std::stable_sort(asked.begin(), asked.end(), [](const KeyHandlers::Entry& a, const KeyHandlers::Entry& b) {
        return a.order != b.order ? a.order > b.order : a.id > b.id;
    });
    // Holds skips a handler that an earlier one removed during this key press, although the
    // snapshot still contains it.
    for (const KeyHandlers::Entry& e : asked)
        if (Handlers()->Holds(e.id) && e.handler && e.handler(key)) return;
    if (UIBehaviour* b = State().selected.Get(); b && b->IsActiveAndEnabled()) b->OnKey(key);
}

void SetSelected(UIBehaviour* behaviour) {
    PointerState& s = State();
    UIBehaviour* old = s.selected.Get();
    if (old == behaviour) return;
    // Stored before the callbacks, so OnDeselect and OnSelect already see the new focus through
    // Selected. The early return above keeps a repeated call from sending them again.
    s.selected = behaviour ? behaviour->MakeRef<UIBehaviour>() : Ref<UIBehaviour>();
    if (old) old->OnDeselect();
    if (behaviour) behaviour->OnSelect();
}

UIBehaviour* Selected() { return State().selected.Get(); }

// Clears without calling OnDeselect or OnPointerUp. Key handlers stay registered; their
// connections remove them.
void Reset() {
    Stored() = PointerState{};
    Stored().engine = Engine::Current();
    g_enrolled = false;
}

}  // namespace EventSystem

namespace Keyboard {
namespace {
bool g_visible = false;
KeyboardType g_type = KeyboardType::Default;
void (*g_listener)(bool, KeyboardType) = nullptr;
}  // namespace
void Open(KeyboardType type) {
    g_visible = true;
    g_type = type;
    if (g_listener) g_listener(true, type);
}
void Close() {
    g_visible = false;
    // Passes the type of the last Open, so the listener knows which keyboard is going away.
    if (g_listener) g_listener(false, g_type);
}
bool IsVisible() { return g_visible; }
KeyboardType Type() { return g_type; }
// Holds one listener; a new one replaces it and is not told the current state, only later calls.
void SetListener(void (*listener)(bool, KeyboardType)) { g_listener = listener; }
}  // namespace Keyboard

}  // namespace Platform::UI
