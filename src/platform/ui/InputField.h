#pragma once
// One-line text field: placeholder while empty, focus by tap (or ActivateInputField), caret and
// selection, typing and editing keys, and the on-screen keyboard request (default or number
// pad) while focused. onValueChanged fires after every change of the text, also one made in
// code; changing the text inside a listener is allowed (it fires again only if that changed it).
#include <string>

#include "platform/Engine.h"
#include "platform/Signal.h"
#include "platform/ui/Button.h"

namespace Platform::UI {

class Text;

// Pin (digits) and Password show one dot per character, so a secret is never drawn, found by
// the widget queries or written into a script's failure report.
enum class ContentType { Standard, IntegerNumber, DecimalNumber, Pin, Password };

class InputField : public Selectable {
public:
    Text* textComponent = nullptr;
    Text* placeholder = nullptr;
    ContentType contentType = ContentType::Standard;
    KeyboardType keyboardType = KeyboardType::Default;
    int characterLimit = 0;  // code points; 0: none
    Color caretColor{0.1f, 0.35f, 0.75f, 1};
    Color selectionColor{0.55f, 0.7f, 0.95f, 0.5f};

    Signal<const std::string&> onValueChanged;
    Signal<const std::string&> onEndEdit;
    Signal<> onSelect;    // gained the focus
    Signal<> onDeselect;  // lost the focus

    const std::string& GetText() const { return text_; }
    bool IsMasked() const { return contentType == ContentType::Pin || contentType == ContentType::Password; }
    void SetText(const std::string& text);
    void SetTextWithoutNotify(const std::string& text);
    bool IsFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();
    // Code point positions.
    size_t CaretPosition() const { return caret_; }
    size_t SelectionAnchor() const { return anchor_; }
    void SetSelection(size_t anchor, size_t caret);
    std::string SelectedText() const;

    bool Handles(UIEvent e) const override {
        return e == UIEvent::Click || e == UIEvent::PointerDown || e == UIEvent::Select;
    }
    void OnPointerClick(const PointerEvent& e) override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnTextInput(const std::string& utf8) override;
    void OnKey(Key key) override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    void Insert(const std::u32string& cps);
    void Refresh();
    std::string text_;
    size_t caret_ = 0;
    size_t anchor_ = 0;
    bool focused_ = false;
    bool caretMade_ = false;
    // Horizontal scroll of the text, in canvas units, so that the caret stays in view.
    float scroll_ = 0;
    float textRestX_ = 0;
    bool textRestKnown_ = false;
    // Wakes a resting loop when the focused field's caret blinks next.
    WaitHandle blinkWait_;
};

}  // namespace Platform::UI
