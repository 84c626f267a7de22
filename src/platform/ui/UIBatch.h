#pragma once
// The frame's 2D draw list: quads in screen pixels, grouped into batches that share a texture
// and a clip rectangle. Solid and rounded shapes sample no texture, so they join any batch; the
// glyph atlas is one texture, so panels and texts of a screen usually form one or two batches.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Math.h"
#include "platform/Texture.h"
#include "platform/Screen.h"

namespace Platform::UI {

enum class QuadMode : uint8_t { Texture = 0, Glyph = 1, Shape = 2 };

struct UIVertex {
    float x, y;          // screen pixels
    float u, v;          // texture coordinates, or for shapes the offset from the centre in pixels
    uint8_t r, g, b, a;  // premultiplied later in the shader
    float halfW, halfH;  // shapes: half size in pixels
    float radius;        // shapes: corner radius in pixels
    float mode;          // QuadMode
};

struct UIDrawBatch {
    std::shared_ptr<Texture> texture;  // null: no texture needed yet
    Rect clip;
    bool clipped = false;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

class UIBatch {
public:
    void Clear();
    void SetClip(const Rect* clip);
    // A solid or rounded rectangle; radius 0 gives square corners.
    void AddShape(const Rect& screen, Color color, float radius);
    // A textured quad; uv is the texture's sub-rectangle (bottom-left origin, 0..1).
    void AddTextured(const Rect& screen, const Rect& uv, Color color, const std::shared_ptr<Texture>& texture,
                     QuadMode mode);

    const std::vector<UIVertex>& Vertices() const { return vertices_; }
    const std::vector<uint32_t>& Indices() const { return indices_; }
    const std::vector<UIDrawBatch>& Batches() const { return batches_; }
    size_t QuadCount() const { return vertices_.size() / 4; }
    // Every quad drawn, for tests: screen rectangle and mode.
    struct QuadInfo {
        Rect screen;
        QuadMode mode;
        Color color;
    };
    std::vector<QuadInfo> Quads() const;

private:
    UIDrawBatch& BatchFor(const std::shared_ptr<Texture>& texture);
    void Push(const Rect& screen, const Rect& uv, Color color, float radius, QuadMode mode);
    std::vector<UIVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<UIDrawBatch> batches_;
    Rect clip_;
    bool clipped_ = false;
};

// Builds the batch of every active canvas: what the 2D renderer draws.
void BuildUIBatch(UIBatch& batch);

}  // namespace Platform::UI
