#pragma once
// A text element: UTF-8 (invalid bytes show as U+FFFD), alignment in its rectangle, word
// wrapping, and auto size (the largest size from resizeTextMinSize to resizeTextMaxSize at
// which the text fits). Sizes are canvas units; glyphs are rasterised at the pixel size they
// are drawn at, so text stays crisp on every screen.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Graphic.h"

namespace Platform::UI {

class Font;

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Graphic {
public:
    Text() { raycastTarget = false; color = Color(0.12f, 0.14f, 0.17f, 1); }

    std::string text;
    float fontSize = 40;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool bestFit = false;
    float resizeTextMinSize = 10;
    float resizeTextMaxSize = 40;
    float lineSpacing = 1.0f;
    std::shared_ptr<Font> font;  // null: the default font

    void Populate(UIBatch& batch, float alpha) override;

    // Layout in canvas units for a given width (0: unbounded).
    struct Line {
        size_t begin, end;  // code point range
        float width;
    };
    struct Layout {
        std::u32string codepoints;
        std::vector<Line> lines;
        std::vector<float> advances;  // per code point, canvas units
        float lineHeight = 0;
        float fontSizeUsed = 0;
        float Height() const { return lineHeight * static_cast<float>(lines.size()); }
        float Width() const;
    };
    Layout ComputeLayout(float maxWidth, float size) const;
    // Size the text wants with its current settings (no wrapping for the width).
    float PreferredWidth() const;
    float PreferredHeight(float width) const;
    // Where the caret before code point `index` is, in canvas units relative to the rectangle's
    // bottom-left (x, baseline-bottom y), for text fields.
    Vector2 CaretPosition(size_t index) const;
    float LineHeightUnits() const;
    float FittedSize() const;
    // Which code point index is closest to a point in the rectangle (canvas units).
    size_t IndexAt(Vector2 local) const;

private:
    Font* UsedFont() const;
    Vector2 LineOrigin(const Layout& l, size_t line, const Vector2& rectSize) const;
};

}  // namespace Platform::UI
