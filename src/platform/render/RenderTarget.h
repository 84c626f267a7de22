#pragma once
// An offscreen colour (RGBA8) and depth buffer that cameras draw into, with pixel read-back.
// The GPU objects are made on first use by the renderer and freed with the target; a target can
// be created and sized without a GL context (cameras use its size for their matrices).
#include <cstdint>
#include <memory>

#include "platform/Texture.h"

namespace Platform {

class RenderTarget {
public:
    RenderTarget(int width, int height);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    void Resize(int width, int height);

    // Binds the target for drawing (creating it when needed). False without a GL context.
    bool Bind();
    // The colour as a texture, row 0 at the bottom. Empty (0 x 0) without a GL context.
    std::shared_ptr<Texture> ReadPixels();
    uint32_t ColorTextureId() const { return color_; }

private:
    void Release();
    int width_;
    int height_;
    uint32_t fbo_ = 0;
    uint32_t color_ = 0;
    uint32_t depth_ = 0;
    int builtWidth_ = 0;
    int builtHeight_ = 0;
};

}  // namespace Platform
