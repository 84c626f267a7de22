#pragma once
// Helpers for building screens in code (template factories): each makes a child object with a
// RectTransform placed by anchor/pivot, position and size, and the widget on it.
//
//   auto& panel = UI::Build::Panel(canvas, "Venster", {0.5f, 0.5f}, {0, 0}, {900, 500}, UI::Style::Surface, 36);
//   UI::Build::Label(panel, "Titel", "Foutmelding", 52).Rect()->Stretch(48, 380, 48, 40);
//   okClicked_ = UI::Build::MakeButton(panel, "OK", "OK").onClick.Add([this] { ... });
//
// Sizes are canvas units (the reference resolution is 1080 x 1920).
#include <string>

#include "platform/Math.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace Platform {
class Engine;
class SceneObject;
}  // namespace Platform

namespace Platform::UI {

// The calm, readable look shared by the app's windows.
namespace Style {
constexpr Color Surface{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color Backdrop{0.08f, 0.10f, 0.14f, 0.45f};
constexpr Color Ink{0.12f, 0.14f, 0.17f, 1.0f};
constexpr Color MutedInk{0.38f, 0.42f, 0.48f, 1.0f};
constexpr Color Primary{0.16f, 0.42f, 0.82f, 1.0f};
constexpr Color Secondary{0.90f, 0.92f, 0.95f, 1.0f};
constexpr Color FieldBack{0.95f, 0.96f, 0.97f, 1.0f};
constexpr Color Dark{0.15f, 0.17f, 0.21f, 0.94f};
constexpr float Radius = 36;
constexpr float ButtonHeight = 120;
}  // namespace Style

namespace Build {
SceneObject& CanvasRoot(Engine& engine, const std::string& name, int sortingOrder);
// A full-screen root for an animated screen: stretched over the parent, with a CanvasGroup
// and an Animator playing the named controller (assets/ui/anim/<controller>.json), ready for
// a UIScreen or AnimatedComponent to be added.
SceneObject& ScreenRoot(SceneObject& parent, const std::string& name, const std::string& controller = "screen");
// A bare child with a RectTransform.
RectTransform& Node(Transform& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size);
RectTransform& Node(SceneObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size);
Image& Panel(SceneObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size, Color color,
             float radius = Style::Radius);
Text& Label(SceneObject& parent, const std::string& name, const std::string& text, float size,
            TextAnchor align = TextAnchor::MiddleCenter, Color color = Style::Ink);
Button& MakeButton(SceneObject& parent, const std::string& name, const std::string& label, Vector2 anchor = {0.5f, 0.5f},
                   Vector2 position = {0, 0}, Vector2 size = {420, Style::ButtonHeight}, Color back = Style::Primary,
                   Color ink = Style::Surface);
InputField& Field(SceneObject& parent, const std::string& name, const std::string& placeholder,
                  Vector2 anchor = {0.5f, 0.5f}, Vector2 position = {0, 0}, Vector2 size = {800, 120});
}  // namespace Build

}  // namespace Platform::UI
