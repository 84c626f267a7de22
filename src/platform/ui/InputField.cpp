/*
 * Turns taps, typed text and editing keys into changes of one UTF-8 string, with caret and anchor
 * kept as code point indices into its decoded form. Typing and deleting decode the string, change
 * it, encode it back, show it through Refresh() and only then notify listeners. The EventSystem
 * owns the selection: activating and deactivating go through it, while OnSelect() and OnDeselect()
 * switch the field's own state. LateUpdate() books the next blink of a focused field and slides
 * the text sideways to keep the caret visible.
 */
#include "platform/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIBatch.h"

namespace Platform::UI {

namespace {
// Draws the caret and selection of its field, over the field's text.
class InputCaret : public Graphic {
public:
    InputField* field = nullptr;
    // The caret object lies over the field, so it must not take pointer hits meant for the field.
    InputCaret() { raycastTarget = false; }
    void Populate(UIBatch& batch, float alpha) override {
        if (!field || !field->IsFocused() || !field->textComponent) return;
        Text* t = field->textComponent;
        RectTransform* rt = t->Rect();
        if (!rt) return;
        Affine2 a = rt->LocalToScreen();
        float lh = t->LineHeightUnits();
        size_t lo = std::min(field->CaretPosition(), field->SelectionAnchor());
        size_t hi = std::max(field->CaretPosition(), field->SelectionAnchor());
        if (lo != hi) {
            Vector2 p0 = a.Apply(t->CaretPosition(lo));
            // CaretPosition() gives the bottom of the line, so one line height is added to reach
            // the opposite corner.
            Vector2 p1 = a.Apply(t->CaretPosition(hi) + Vector2(0, lh));
            Color c = field->selectionColor;
            c.a *= alpha;
            batch.AddShape({p0.x, p0.y, p1.x - p0.x, p1.y - p0.y}, c, 0);
        }
        // Blink: on for half a second, off for half a second.
        double tm = Object().GetEngine().Time();
        // At 0.7 s the product truncates to 1, which is odd, so the caret is hidden. With a
        // selection it stays lit.
        if (static_cast<long>(tm * 2.0) % 2 == 1 && lo == hi) return;
        Vector2 p = a.Apply(t->CaretPosition(field->CaretPosition()));
        Color c = field->caretColor;
        c.a *= alpha;
        // At least two pixels wide, so that the caret stays visible at small canvas scales.
        batch.AddShape({p.x, p.y, std::max(2.0f, 3.0f * a.scale.x), lh * a.scale.y}, c, 0);
    }
};

// Judges one character against the text built so far, so a longer input loses just the characters
// that do not fit. Point and comma share one place in a decimal number: typing "12.5,3" leaves
// "12.53".
bool Allowed(ContentType type, char32_t c, const std::u32string& current, size_t pos) {
    if (c < 0x20 || c == 0x7F) return false;
    switch (type) {
    case ContentType::Standard:
    case ContentType::Password: return true;
    case ContentType::Pin: return c >= U'0' && c <= U'9';
    case ContentType::IntegerNumber: return (c >= U'0' && c <= U'9') || (c == U'-' && pos == 0);
    case ContentType::DecimalNumber:
        if (c >= U'0' && c <= U'9') return true;
        if (c == U'-' && pos == 0) return true;
        if (c == U'.' || c == U',')
            return current.find(U'.') == std::u32string::npos && current.find(U',') == std::u32string::npos;
        return false;
    }
    return true;
}
}  // namespace

// Text set from code is cut to the limit but does not pass through Allowed(). A focused field
// keeps its caret where it was, clamped to the new length; an unfocused one moves it to the end.
void InputField::SetTextWithoutNotify(const std::string& text) {
    std::u32string cps = DecodeUtf8(text);
    if (characterLimit > 0 && cps.size() > static_cast<size_t>(characterLimit)) cps.resize(static_cast<size_t>(characterLimit));
    text_ = EncodeUtf8(cps);
    caret_ = std::min(caret_, cps.size());
    anchor_ = std::min(anchor_, cps.size());
    if (!focused_) caret_ = anchor_ = cps.size();
    Refresh();
}

void InputField::SetText(const std::string& text) {
    std::string before = text_;
    SetTextWithoutNotify(text);
    if (text_ != before) {
        // Unlike the silent variant, a change made here moves the caret to the end even while
        // focused.
        caret_ = anchor_ = DecodeUtf8(text_).size();
        // Listeners get a copy, because one that sets the text again would change text_ under the
        // reference it holds.
        std::string now = text_;
        onValueChanged.Invoke(now);
    }
}

void InputField::Refresh() {
    if (textComponent) {
        if (IsMasked()) {
            std::string dots;
            // One dot per code point keeps caret indices valid in the masked text as well.
            for (size_t i = DecodeUtf8(text_).size(); i > 0; --i) dots += "\u2022";
            textComponent->text = dots;
        } else {
            textComponent->text = text_;
        }
    }
    if (placeholder) placeholder->Object().SetActive(text_.empty());
}

// The anchor may lie after the caret; code that needs a range takes the smaller and larger of the
// two.
void InputField::SetSelection(size_t anchor, size_t caret) {
    size_t n = DecodeUtf8(text_).size();
    anchor_ = std::min(anchor, n);
    caret_ = std::min(caret, n);
}

std::string InputField::SelectedText() const {
    if (IsMasked()) return {};  // no copying a secret out
    std::u32string cps = DecodeUtf8(text_);
    size_t lo = std::min(caret_, anchor_), hi = std::max(caret_, anchor_);
    return EncodeUtf8(cps.substr(lo, hi - lo));
}

void InputField::ActivateInputField() {
    if (!IsActiveAndEnabled()) return;
    EventSystem::SetSelected(this);
}

void InputField::DeactivateInputField() {
    // Another element may hold the selection by now, and that one must keep it.
    if (EventSystem::Selected() == this) EventSystem::SetSelected(nullptr);
}

void InputField::OnPointerClick(const PointerEvent& e) {
    if (!IsInteractable() || !textComponent || !textComponent->Rect()) return;
    Affine2 a = textComponent->Rect()->LocalToScreen();
    // The click is mapped from pixels back to the text's own units, in which IndexAt() searches.
    size_t i = textComponent->IndexAt(a.Inverse(e.position));
    caret_ = anchor_ = i;
}

void InputField::OnSelect() {
    if (!IsInteractable()) {
        // focused_ stays unset on this path, so OnDeselect() returns early and no signal fires.
        EventSystem::SetSelected(nullptr);
        return;
    }
    focused_ = true;
    caret_ = anchor_ = DecodeUtf8(text_).size();
    // Built once, on the first focus. It stays afterwards and draws nothing while the field is
    // unfocused.
    if (!caretMade_) {
        SceneObject& c = Object().GetEngine().CreateObject("Caret", &Object().GetTransform());
        auto& rt = c.AddComponent<RectTransform>();
        rt.Stretch();
        c.AddComponent<InputCaret>().field = this;
        caretMade_ = true;
    }
    Keyboard::Open(keyboardType);
    onSelect.Invoke();
}

void InputField::OnDeselect() {
    // Together with clearing the flag before the signals, this ends an edit once, even if a
    // listener deselects again.
    if (!focused_) return;
    focused_ = false;
    Keyboard::Close();
    std::string now = text_;
    onEndEdit.Invoke(now);
    onDeselect.Invoke();
}

void InputField::OnDisable() { DeactivateInputField(); }

// Replaces the selection, then adds characters one by one, so limit and filter see the text as it
// grows. With a limit of 4, text "123" and the "2" selected, typing "789" gives "1783".
void InputField::Insert(const std::u32string& typed) {
    std::u32string cps = DecodeUtf8(text_);
    size_t lo = std::min(caret_, anchor_), hi = std::max(caret_, anchor_);
    cps.erase(lo, hi - lo);
    size_t pos = lo;
    for (char32_t c : typed) {
        if (characterLimit > 0 && cps.size() >= static_cast<size_t>(characterLimit)) break;
        if (!Allowed(contentType, c, cps, pos)) continue;
        cps.insert(cps.begin() + static_cast<std::ptrdiff_t>(pos), c);
        ++pos;
    }
    std::string before = text_;
    text_ = EncodeUtf8(cps);
    // Set before the listeners run, so that one that moves the caret is not overridden afterwards.
    caret_ = anchor_ = pos;
    Refresh();
    if (text_ != before) {
        std::string now = text_;
        onValueChanged.Invoke(now);
        // A listener may have rewritten the text (filters); keep the caret inside it.
        size_t n = DecodeUtf8(text_).size();
        caret_ = std::min(caret_, n);
        anchor_ = std::min(anchor_, n);
    }
}

void InputField::OnTextInput(const std::string& utf8) {
    if (!focused_ || !IsInteractable()) return;
    Insert(DecodeUtf8(utf8));
}

void InputField::OnKey(Key key) {
    if (!focused_) return;
    std::u32string cps = DecodeUtf8(text_);
    size_t lo = std::min(caret_, anchor_), hi = std::max(caret_, anchor_);
    switch (key) {
    case Key::Backspace:
    case Key::Delete: {
        // Without a selection the empty range grows by one neighbour, so both keys share the erase
        // below. At the edge of the text it stays empty and nothing happens.
        if (lo == hi) {
            if (key == Key::Backspace && lo > 0) --lo;
            else if (key == Key::Delete && hi < cps.size()) ++hi;
        }
        if (lo == hi) return;
        cps.erase(lo, hi - lo);
        std::string before = text_;
        text_ = EncodeUtf8(cps);
        caret_ = anchor_ = lo;
        Refresh();
        if (text_ != before) {
            std::string now = text_;
            onValueChanged.Invoke(now);
        }
        size_t n = DecodeUtf8(text_).size();
        caret_ = anchor_ = std::min(caret_, n);
        return;
    }
    // With a selection the arrows collapse it instead of stepping: for 2 to 5, Left goes to 2 and
    // Right to 5.
    case Key::Left: caret_ = anchor_ = lo == hi ? (lo > 0 ? lo - 1 : 0) : lo; return;
    case Key::Right: caret_ = anchor_ = lo == hi ? std::min(hi + 1, cps.size()) : hi; return;
    case Key::Home: caret_ = anchor_ = 0; return;
    case Key::End: caret_ = anchor_ = cps.size(); return;
    case Key::SelectAll:
        anchor_ = 0;
        caret_ = cps.size();
        return;
    case Key::Enter:
    case Key::Escape:
    // All three keep the text as typed; Escape does not restore an earlier one.
    case Key::Tab: DeactivateInputField(); return;
    }
}

void InputField::LateUpdate() {
    Selectable::LateUpdate();
    if (focused_ && !Object().GetEngine().IsPending(blinkWait_)) {
        // The caret turns on and off at each half second of engine time (see InputCaret); a
        // wait just past the next one makes a resting loop draw it there.
        Engine& engine = Object().GetEngine();
        const double now = engine.Time();
        // At 1.3 s this is (2 + 1) * 0.5 = 1.5, so the wait lasts 0.201 s.
        const double next = (std::floor(now * 2.0) + 1.0) * 0.5;
        blinkWait_ = engine.WaitSeconds(Token(), next - now + 1e-3, [] {});
    }
    if (!textComponent) return;
    RectTransform* rt = textComponent->Rect();
    if (!rt) return;
    // The resting x is read once, before any scroll is applied to it. Later changes of x from
    // outside are overwritten each frame.
    if (!textRestKnown_) {
        textRestX_ = rt->anchoredPosition.x;
        textRestKnown_ = true;
    }
    // Keep the caret inside the visible width: text longer than the field slides left.
    rt->anchoredPosition.x = textRestX_;
    float visible = rt->Size().x;
    float caretX = textComponent->CaretPosition(caret_).x;
    // With a width of 200, a caret at 260 sets the scroll to 60. Moving it back to 40 gives 40 -
    // 60 < 0, so the scroll becomes 40.
    if (caretX - scroll_ > visible) scroll_ = caretX - visible;
    if (caretX - scroll_ < 0) scroll_ = caretX;
    if (scroll_ < 0) scroll_ = 0;
    rt->anchoredPosition.x = textRestX_ - scroll_;
}

}  // namespace Platform::UI
