/*
 * Breaks a string into lines, chooses a font size and emits a textured quad for each visible
 * glyph. Drawing, best fit, preferred sizes, caret placement and point lookup all run
 * ComputeLayout() anew, so caret and clicks agree with the drawn line breaks. Layout scales
 * metrics from one reference size to canvas units, independent of the screen scale, while
 * Populate() asks for glyphs at their real pixel size. LineOrigin() then places each line in the
 * element's rectangle, with y pointing up.
 */
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "platform/SceneObject.h"
#include "platform/ui/Font.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UIBatch.h"

namespace Platform::UI {

namespace {
// Glyph metrics at a reference pixel size, scaled to canvas units.
constexpr int kMeasureSize = 64;
}  // namespace

// The static keeps the default font alive behind the raw pointer that is returned, until a later
// call replaces it.
Font* Text::UsedFont() const {
    if (font) return font.get();
    static std::shared_ptr<Font> keep;
    keep = Font::Default();
    return keep.get();
}

float Text::Layout::Width() const {
    float w = 0;
    for (const Line& l : lines) w = std::max(w, l.width);
    return w;
}

// Measures each character first, then walks the text once to cut lines. A line is a half-open
// range, and the newline or space it breaks at belongs to neither line. A maxWidth of 0 turns
// wrapping off.
Text::Layout Text::ComputeLayout(float maxWidth, float size) const {
    Layout out;
    out.codepoints = DecodeUtf8(text);
    out.fontSizeUsed = size;
    Font* f = UsedFont();
    float unit = size / static_cast<float>(kMeasureSize);
    out.lineHeight = (f ? f->LineHeight(kMeasureSize) * unit : size * 1.2f) * lineSpacing;
    const std::u32string& cps = out.codepoints;
    out.advances.resize(cps.size());
    for (size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c == U'\n') {
            out.advances[i] = 0;
            continue;
        }
        float adv = f ? f->GetGlyph(c, kMeasureSize).advance * unit : size * 0.55f;
        // Kerning goes into the advance of the left glyph, so summing advances gives pen positions
        // without looking at pairs again.
        if (f && i + 1 < cps.size()) adv += f->Kerning(c, cps[i + 1], kMeasureSize) * unit;
        out.advances[i] = adv;
    }
    bool wrapping = wrap && maxWidth > 0;
    size_t lineStart = 0;
    float width = 0;
    size_t lastSpace = std::string::npos;
    float widthAtSpace = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c == U'\n') {
            out.lines.push_back({lineStart, i, width});
            lineStart = i + 1;
            width = 0;
            lastSpace = std::string::npos;
            continue;
        }
        // A space may hang over the edge, as it shows nothing. The test against lineStart lets the
        // first character stay however narrow the box is, so no empty line is cut.
        if (wrapping && width + out.advances[i] > maxWidth && i > lineStart && c != U' ') {
            if (lastSpace != std::string::npos && lastSpace > lineStart) {
                // The characters after the space move down and are measured again. For "aaa bbb"
                // with advances of 10 and a width of 50, index 5 overflows: the first line is 0 to
                // 3 with width 30, and the next starts at 4 with width 10.
                out.lines.push_back({lineStart, lastSpace, widthAtSpace});
                lineStart = lastSpace + 1;
                width = 0;
                for (size_t k = lineStart; k < i; ++k) width += out.advances[k];
            } else {
                // A word longer than the line breaks where it must.
                out.lines.push_back({lineStart, i, width});
                lineStart = i;
                width = 0;
            }
            lastSpace = std::string::npos;
        }
        if (c == U' ') {
            lastSpace = i;
            // Taken before the space is added, so the space at a break does not count when the
            // line is aligned.
            widthAtSpace = width;
        }
        width += out.advances[i];
    }
    // Runs for empty text too, so there is a line for the caret to stand on.
    out.lines.push_back({lineStart, cps.size(), width});
    return out;
}

float Text::LineHeightUnits() const {
    Font* f = UsedFont();
    float size = FittedSize();
    // Must match the line height in ComputeLayout(), or the caret would differ in height from the
    // drawn lines.
    return (f ? f->LineHeight(kMeasureSize) * size / kMeasureSize : size * 1.2f) * lineSpacing;
}

float Text::FittedSize() const {
    if (!bestFit) return fontSize;
    RectTransform* rt = Rect();
    if (!rt) return fontSize;
    Vector2 box = rt->Size();
    float lo = std::max(1.0f, resizeTextMinSize), hi = std::max(lo, resizeTextMaxSize);
    // Largest whole size that fits, by bisection (layout height grows with the size).
    int a = static_cast<int>(lo), b = static_cast<int>(hi);
    while (a < b) {
        // Rounding up keeps the loop moving: with a = 10 and b = 11, rounding down would try 10
        // for ever once it fits.
        int mid = (a + b + 1) / 2;
        Layout l = ComputeLayout(box.x, static_cast<float>(mid));
        // Width counts only without wrapping, since wrapping already breaks lines at the box. If
        // no size fits, the minimum is returned.
        if (l.Height() <= box.y + 0.01f && (wrap || l.Width() <= box.x + 0.01f)) a = mid;
        else b = mid - 1;
    }
    return static_cast<float>(a);
}

// A width of 0 means no wrapping, so this is the longest line between newlines. Both preferred
// sizes use fontSize and ignore best fit.
float Text::PreferredWidth() const { return ComputeLayout(0, fontSize).Width(); }
float Text::PreferredHeight(float width) const { return ComputeLayout(width, fontSize).Height(); }

// Gives the bottom-left corner of a line. In a box 100 high, two lines of 20 centred start from a
// top of (100 + 40) / 2 = 70 and sit at 50 and 30.
Vector2 Text::LineOrigin(const Layout& l, size_t line, const Vector2& size) const {
    float total = l.Height();
    int h = static_cast<int>(alignment) % 3;
    int v = static_cast<int>(alignment) / 3;
    float x = h == 0 ? 0 : h == 1 ? (size.x - l.lines[line].width) * 0.5f : size.x - l.lines[line].width;
    float top = v == 0 ? size.y : v == 1 ? (size.y + total) * 0.5f : total;
    float y = top - l.lineHeight * static_cast<float>(line + 1);
    return {x, y};
}

Vector2 Text::CaretPosition(size_t index) const {
    RectTransform* rt = Rect();
    Vector2 size = rt ? rt->Size() : Vector2(0);
    Layout l = ComputeLayout(size.x, FittedSize());
    for (size_t li = 0; li < l.lines.size(); ++li) {
        const Line& line = l.lines[li];
        // An index at a line break belongs to the end of the upper line, and one past the text
        // falls to the end of the last.
        if (index <= line.end || li + 1 == l.lines.size()) {
            Vector2 o = LineOrigin(l, li, size);
            size_t end = std::min(index, line.end);
            for (size_t k = line.begin; k < end; ++k) o.x += l.advances[k];
            return o;
        }
    }
    return {0, 0};
}

size_t Text::IndexAt(Vector2 local) const {
    RectTransform* rt = Rect();
    Vector2 size = rt ? rt->Size() : Vector2(0);
    Layout l = ComputeLayout(size.x, FittedSize());
    size_t best = 0;
    float bestDist = 1e30f;
    for (size_t li = 0; li < l.lines.size(); ++li) {
        Vector2 o = LineOrigin(l, li, size);
        float dy = std::abs(local.y - (o.y + l.lineHeight * 0.5f));
        float x = o.x;
        // The end is included, so a point beyond the last character finds the gap after it.
        for (size_t k = l.lines[li].begin; k <= l.lines[li].end; ++k) {
            // Vertical distance weighs four times as much, so the line under the point is
            // preferred to a nearer gap in another.
            float d = std::abs(local.x - x) + dy * 4.0f;
            if (d < bestDist) {
                bestDist = d;
                best = k;
            }
            if (k < l.lines[li].end) x += l.advances[k];
        }
    }
    return best;
}

void Text::Populate(UIBatch& batch, float alpha) {
    RectTransform* rt = Rect();
    if (!rt || text.empty()) return;
    Font* f = UsedFont();
    if (!f) return;
    Affine2 toScreen = rt->LocalToScreen();
    Vector2 size = rt->Size();
    float units = FittedSize();
    Layout l = ComputeLayout(size.x, units);
    float pxPerUnit = toScreen.scale.y;
    // 24 units at scale 1.5 ask for 36 pixel glyphs, which are drawn without stretching.
    int pixelSize = std::max(1, static_cast<int>(std::lround(units * pxPerUnit)));
    float ascender = f->Ascender(pixelSize);
    float lineHeightPx = l.lineHeight * pxPerUnit;
    Color c = color;
    c.a *= alpha;
    for (size_t li = 0; li < l.lines.size(); ++li) {
        Vector2 origin = toScreen.Apply(LineOrigin(l, li, size));
        // Baseline sits one ascender below the line's top.
        float baseline = origin.y + lineHeightPx - ascender - (lineHeightPx - f->LineHeight(pixelSize) * lineSpacing) * 0.5f;
        // Only the start is rounded; the pen then moves by the layout's scaled advances, so the
        // drawn line keeps its measured width.
        float pen = std::round(origin.x);
        for (size_t k = l.lines[li].begin; k < l.lines[li].end; ++k) {
            char32_t cp = l.codepoints[k];
            const Glyph& g = f->GetGlyph(cp, pixelSize);
            // Spaces and empty glyphs add no quad but still move the pen.
            if (g.width > 0 && cp != U' ') {
                float x = pen + g.bearingX;
                float y = std::round(baseline) + g.bearingY - static_cast<float>(g.height);
                batch.AddTextured({x, y, static_cast<float>(g.width), static_cast<float>(g.height)},
                                  {g.u0, g.v0, g.u1 - g.u0, g.v1 - g.v0}, c, f->Atlas(), QuadMode::Glyph);
            }
            pen += l.advances[k] * pxPerUnit;
        }
    }
}

}  // namespace Platform::UI
