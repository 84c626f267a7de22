#pragma once
// Layout groups place their active children (by each child's sizeDelta) in a row, a column
// or a grid, with padding, spacing and alignment; with fitContent the group's own size along
// the main axis follows its content (a scroll list's content). Layouts are rebuilt before every
// hit test and every frame's drawing, and on request (RebuildLayouts), so a change of content
// shows at once. Children are anchored at the group's top-left corner.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/ui/Text.h"

namespace Platform::UI {

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
public:
    Padding padding;
    float spacing = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool fitContent = false;
    // Stretch children across the cross axis (width of a column's rows, height of a row's cells).
    bool childForceExpandCross = false;
    // Share the main axis equally among children (equal buttons in a row).
    bool childForceExpandMain = false;
    virtual void Apply() = 0;
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
    void Apply() override;
};

class VerticalLayoutGroup : public LayoutGroup {
public:
    void Apply() override;
};

class GridLayoutGroup : public LayoutGroup {
public:
    Vector2 cellSize{200, 200};
    Vector2 cellSpacing{0, 0};
    int constraintCount = 0;  // columns; 0: as many as fit the width
    void Apply() override;
};

// A child that layout groups skip.
class LayoutElement : public Component {
public:
    bool ignoreLayout = false;
};

// Applies every active layout group, innermost first.
void RebuildLayouts();

}  // namespace Platform::UI
