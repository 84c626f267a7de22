/*
 * Holds an offscreen framebuffer whose GL objects are made lazily. The constructor and Resize just
 * record a size. Bind compares it with the size last built, rebuilds on a difference and leaves
 * the framebuffer and viewport ready for drawing, and ReadPixels goes through Bind before it
 * copies the colour back.
 */
#include "platform/render/RenderTarget.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "platform/Log.h"
#include "platform/render/GLContext.h"

namespace Platform {

// Sizes are clamped to at least 1, so 0 x 600 becomes 1 x 600 and storage is never requested with
// a zero or negative side.
RenderTarget::RenderTarget(int width, int height) : width_(std::max(1, width)), height_(std::max(1, height)) {}

RenderTarget::~RenderTarget() { Release(); }

void RenderTarget::Resize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
}

// Needs a current context to delete anything; without one the names stay as they are. Zeroing them
// afterwards makes a second call harmless and tells Bind to build again.
void RenderTarget::Release() {
    if (!GLContext::HasCurrent()) return;
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteTextures(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = color_ = depth_ = 0;
}

bool RenderTarget::Bind() {
    if (!GLContext::HasCurrent()) return false;
    // A Resize takes effect here: built at 512 x 512 and resized to 1024 x 512, the old objects go
    // and the block below makes new ones.
    if (fbo_ && (builtWidth_ != width_ || builtHeight_ != height_)) Release();
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &color_);
        glBindTexture(GL_TEXTURE_2D, color_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
        // On failure the partly built objects are released, so the next Bind starts from nothing
        // instead of using a broken framebuffer.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::Error("RenderTarget: framebuffer incomplete");
            Release();
            return false;
        }
        builtWidth_ = width_;
        builtHeight_ = height_;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    return true;
}

std::shared_ptr<Texture> RenderTarget::ReadPixels() {
    auto tex = Texture::Create(0, 0, "RenderTarget");
    if (!Bind()) return tex;
    PixelBuffer px(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL rows start at the bottom, like the texture's.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    tex->SetPixelData(width_, height_, std::move(px));
    return tex;
}

}  // namespace Platform
