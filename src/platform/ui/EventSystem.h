#pragma once
// Pointer and keyboard input for the UI, and the hit test.
//
// A finger or mouse reaches the UI as PointerDown / PointerMove / PointerUp at screen points
// (pixels, bottom-left origin). The element under the pointer is the topmost raycast-target
// graphic (last in draw order) that no RectMask clips away and no CanvasGroup stops with
// blocksRaycasts; the event then goes to the first UIBehaviour on it or above it that handles
// that kind. A press that moves more than DragThreshold pixels becomes a drag for the nearest
// drag handler (a scroll list) and no longer clicks. Tests and scripts drive the UI through
// the same calls (Tap = down and up at one point).
#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform::UI {

class Graphic;

struct PointerEvent {
    Vector2 position{0.0f};
    Vector2 pressPosition{0.0f};
    Vector2 delta{0.0f};
};

enum class UIEvent { PointerDown, PointerUp, Click, Drag, Select, Scroll };

enum class Key { Enter, Escape, Backspace, Delete, Left, Right, Home, End, Tab, SelectAll };

// Base of the widgets that react to the pointer or the keyboard.
class UIBehaviour : public Component {
public:
    virtual bool Handles(UIEvent) const { return false; }
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {}
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
    // The mouse wheel over the element: notches > 0 turned away from the user (up).
    virtual void OnScroll(float /*notches*/) {}
    // Keyboard focus (text fields).
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
    virtual void OnTextInput(const std::string& /*utf8*/) {}
    virtual void OnKey(Key) {}
};

// The topmost graphic that takes the pointer at the screen point, or null.
Graphic* RaycastTop(Vector2 screenPoint);
// Did the UI take the pointer at this screen point? The 3D input asks this before it acts.
bool IsPointerOverUI(Vector2 screenPoint);

namespace EventSystem {
constexpr float DragThreshold = 10.0f;
void PointerDown(Vector2 screenPoint);
void PointerMove(Vector2 screenPoint);
void PointerUp(Vector2 screenPoint);
void Tap(Vector2 screenPoint);
// The mouse wheel at a screen point goes to the nearest scroll handler under it (a scroll
// list); true when one took it, so that the wheel's zoom of the scene is left alone there.
bool Scroll(Vector2 screenPoint, float notches);
bool IsPointerDown();
// Text typed while a text field has the focus (UTF-8), and editing keys.
void TextInput(const std::string& utf8);
void KeyPress(Key key);
// Keys for what is open on top of the screen (a dialog, a panel, a menu): KeyPress asks these
// handlers before the focused field, the highest order first and among equal orders the one
// added last first. The first that returns true has taken the key and nobody else gets it, so
// Escape closes the dialog on top and not the panel behind it. A handler answers true only
// while its window is open. The Connection removes the handler.
constexpr int kKeyOrderPanel = 0;    // panels and menus of a screen
constexpr int kKeyOrderModal = 100;  // windows that block everything behind them
Connection AddKeyHandler(int order, std::function<bool(Key)> handler);
// Keyboard focus: null clears it.
void SetSelected(UIBehaviour* behaviour);
UIBehaviour* Selected();
// Drops every pointer and focus state (a new scene, a new test).
void Reset();
}  // namespace EventSystem

// The on-screen keyboard the focused field asked for; the desktop maps it to text input.
enum class KeyboardType { Default, NumberPad };
namespace Keyboard {
void Open(KeyboardType type);
void Close();
bool IsVisible();
KeyboardType Type();
// The window context listens to turn the requests into its own text input.
void SetListener(void (*listener)(bool visible, KeyboardType type));
}  // namespace Keyboard

}  // namespace Platform::UI
