#pragma once
// The planner's screens in the resident screens' look: white rounded cards on the 3D view, the
// one accent blue for what is chosen, muted ink for secondary text, buttons of the shared
// style. Sizes are canvas units; the planner's screens lay out for a landscape tablet or
// desktop first (a side panel beside the room) and stack at the bottom on a phone in portrait.
#include <string>

#include "platform/ui/UIBuild.h"

namespace Velto::Planner::Look {

constexpr Platform::Color AccentSoft{0.86f, 0.91f, 0.98f, 1.0f};
constexpr Platform::Color Danger{0.78f, 0.22f, 0.20f, 1.0f};
constexpr Platform::Color Placeholder{0.93f, 0.94f, 0.96f, 1.0f};
constexpr float Margin = 32;

// Whether the screen is landscape (tablet or desktop held wide).
bool Wide();
// The size of the canvas that `object` is in (canvas units); the reference size without one.
Platform::Vector2 CanvasSize(const Platform::SceneObject& object);
// A text laid out from the top-left corner of its parent at (x, y) with the given size.
Platform::UI::Text& TextAt(Platform::SceneObject& parent, const std::string& name, const std::string& text, float size,
                           Platform::Vector2 topLeft, Platform::Vector2 extent,
                           Platform::UI::TextAnchor align = Platform::UI::TextAnchor::MiddleLeft,
                           Platform::Color color = Platform::UI::Style::Ink);
// A button placed from the top-left corner of its parent.
Platform::UI::Button& ButtonAt(Platform::SceneObject& parent, const std::string& name, const std::string& label,
                               Platform::Vector2 topLeft, Platform::Vector2 extent,
                               Platform::Color back = Platform::UI::Style::Primary,
                               Platform::Color ink = Platform::UI::Style::Surface, float fontSize = 34);
// A rounded panel placed from the top-left corner of its parent.
Platform::UI::Image& PanelAt(Platform::SceneObject& parent, const std::string& name, Platform::Vector2 topLeft,
                             Platform::Vector2 extent, Platform::Color color, float radius = 24);

}  // namespace Velto::Planner::Look
