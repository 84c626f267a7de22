/*
 * Turns the visible UI graphics into one vertex list, one index list and a run of draw batches.
 * BuildUIBatch clears the old frame, settles the layouts, then walks the graphics in draw order
 * and lets each one add its quads under the clip set just before. Quads are only ever appended,
 * and only the last batch can grow, so draw order is kept and each batch covers one unbroken range
 * of indices.
 */
#include "platform/ui/UIBatch.h"

#include <algorithm>
#include <cmath>

#include "platform/SceneObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/UIWalk.h"

namespace Platform::UI {

void UIBatch::Clear() {
    vertices_.clear();
    indices_.clear();
    batches_.clear();
    clipped_ = false;
}

void UIBatch::SetClip(const Rect* clip) {
    clipped_ = clip != nullptr;
    if (clip) clip_ = *clip;
}

// Joins the last batch when the clip matches and the textures don't conflict. A batch opened by
// shapes has no texture and adopts the first one that arrives: panel, glyphs, panel make one
// batch, and an image with another texture then starts a second. Earlier batches are not searched,
// as joining one would change what is drawn on top.
UIDrawBatch& UIBatch::BatchFor(const std::shared_ptr<Texture>& texture) {
    if (!batches_.empty()) {
        UIDrawBatch& b = batches_.back();
        bool sameClip = b.clipped == clipped_ && (!clipped_ || b.clip == clip_);
        if (sameClip && (texture == nullptr || b.texture == nullptr || b.texture == texture)) {
            if (!b.texture) b.texture = texture;
            return b;
        }
    }
    UIDrawBatch nb;
    nb.texture = texture;
    nb.clip = clip_;
    nb.clipped = clipped_;
    nb.firstIndex = static_cast<uint32_t>(indices_.size());
    batches_.push_back(nb);
    return batches_.back();
}

static uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Corners run from (x, y) round to the opposite corner at index 2, which Quads() relies on. A
// second quad has base 4 and indices 4, 5, 6, 4, 6, 7.
void UIBatch::Push(const Rect& r, const Rect& uv, Color c, float radius, QuadMode mode) {
    uint32_t base = static_cast<uint32_t>(vertices_.size());
    uint8_t cr = ToByte(c.r), cg = ToByte(c.g), cb = ToByte(c.b), ca = ToByte(c.a);
    float hw = r.width * 0.5f, hh = r.height * 0.5f;
    float m = static_cast<float>(mode);
    float xs[4] = {r.x, r.x + r.width, r.x + r.width, r.x};
    float ys[4] = {r.y, r.y, r.y + r.height, r.y + r.height};
    float us[4], vs[4];
    if (mode == QuadMode::Shape) {
        // Offsets from the centre: a 100 x 40 shape gets u from -50 to 50 and v from -20 to 20.
        float su[4] = {-hw, hw, hw, -hw}, sv[4] = {-hh, -hh, hh, hh};
        std::copy(su, su + 4, us);
        std::copy(sv, sv + 4, vs);
    } else {
        float tu[4] = {uv.x, uv.x + uv.width, uv.x + uv.width, uv.x};
        float tv[4] = {uv.y, uv.y, uv.y + uv.height, uv.y + uv.height};
        std::copy(tu, tu + 4, us);
        std::copy(tv, tv + 4, vs);
    }
    for (int i = 0; i < 4; ++i) vertices_.push_back({xs[i], ys[i], us[i], vs[i], cr, cg, cb, ca, hw, hh, radius, m});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + i);
}

void UIBatch::AddShape(const Rect& screen, Color color, float radius) {
    if (screen.width <= 0 || screen.height <= 0 || color.a <= 0) return;
    UIDrawBatch& b = BatchFor({});
    // The radius can't exceed half the shorter side: 36 on a 100 x 40 shape becomes 20.
    Push(screen, {}, color, std::min(radius, std::min(screen.width, screen.height) * 0.5f), QuadMode::Shape);
    b.indexCount += 6;
}

void UIBatch::AddTextured(const Rect& screen, const Rect& uv, Color color, const std::shared_ptr<Texture>& texture,
                          QuadMode mode) {
    if (screen.width <= 0 || screen.height <= 0 || color.a <= 0) return;
    UIDrawBatch& b = BatchFor(texture);
    Push(screen, uv, color, 0, mode);
    b.indexCount += 6;
}

std::vector<UIBatch::QuadInfo> UIBatch::Quads() const {
    std::vector<QuadInfo> out;
    for (size_t i = 0; i + 3 < vertices_.size(); i += 4) {
        const UIVertex& a = vertices_[i];
        const UIVertex& c = vertices_[i + 2];
        // Colours were rounded to bytes, so 0.5 comes back as 128 / 255, about 0.502.
        out.push_back({{a.x, a.y, c.x - a.x, c.y - a.y},
                       static_cast<QuadMode>(static_cast<int>(a.mode)),
                       {a.r / 255.0f, a.g / 255.0f, a.b / 255.0f, a.a / 255.0f}});
    }
    return out;
}

void BuildUIBatch(UIBatch& batch) {
    batch.Clear();
    // Must come before the walk, so that graphics are placed by up-to-date rectangles.
    RebuildLayouts();
    WalkGraphics([&](Graphic& g, const WalkState& s) {
        if (s.alpha <= 0) return;
        batch.SetClip(s.clip);
        g.Populate(batch, s.alpha);
    });
    batch.SetClip(nullptr);
}

}  // namespace Platform::UI
