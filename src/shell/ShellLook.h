#pragma once
// The pieces the shell's screens are built from, in the Messenger's look: a canvas of its own
// per screen, rounded white cards, one accent blue, round buttons, and text fields that tell
// their screen about Tab and Return.
//
// Layouts adapt through the canvas: the reference resolution is 1080 x 1920 and the scale
// blends width and height, so a card of fixed canvas size fits a phone in portrait, a tablet
// and a 16:9 desktop window. Wide() says whether the screen is landscape, for the screens that
// lay out differently there.
#include <string>

#include "platform/Signal.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/UIBuild.h"

namespace Platform {
class SceneObject;
}

namespace Velto::Shell {

// Colours beyond the shared style.
namespace Look {
constexpr Platform::Color Page{0.95f, 0.96f, 0.98f, 1.0f};
constexpr Platform::Color AccentSoft{0.86f, 0.91f, 0.98f, 1.0f};
constexpr Platform::Color Danger{0.78f, 0.22f, 0.20f, 1.0f};
}  // namespace Look

// A text field that also reports the editing keys to its screen (Tab to move on, Return to
// log in) after handling them itself.
class ShellInputField : public Platform::UI::InputField {
public:
    Platform::Signal<Platform::UI::Key> onKey;
    void OnKey(Platform::UI::Key key) override;
};

// Makes `root` a canvas root (layer UI) drawn at `sortingOrder`.
void MakeCanvas(Platform::SceneObject& root, int sortingOrder);
// The landscape test of the current screen.
bool Wide();
// A labelled field: a caption above a ShellInputField of the given size.
ShellInputField& LabelledField(Platform::SceneObject& parent, const std::string& name, const std::string& caption,
                               const std::string& placeholder, Platform::Vector2 position, Platform::Vector2 size);
// A circular button with an icon-like glyph text in the middle and an optional caption below.
Platform::UI::Button& RoundButton(Platform::SceneObject& parent, const std::string& name, const std::string& glyph,
                                  Platform::Vector2 anchor, Platform::Vector2 position, float diameter,
                                  Platform::Color back = Platform::UI::Style::Primary,
                                  Platform::Color ink = Platform::UI::Style::Surface);

}  // namespace Velto::Shell
