/*
 * Keeps a pixel buffer and its dimensions in step: pixels_.size() equals width_ times height_
 * after each operation, also on the source of a move. Changes end in Touch, which draws a fresh
 * number from one process-wide counter; copies and moves draw their own too instead of inheriting
 * the source's. Writes of a whole buffer check its size first and leave the texture as it was when
 * they refuse it.
 */
#include "platform/Texture.h"

#include <algorithm>
#include <atomic>

#include "platform/Log.h"

namespace Platform {

namespace {

// Starts at 1, so 0, the default of revision_, is not handed out. Relaxed order is enough because
// callers need distinct numbers, not ordering of other memory.
std::atomic<uint64_t> g_nextRevision{1};

uint64_t NextRevision() { return g_nextRevision.fetch_add(1, std::memory_order_relaxed); }

size_t PixelCount(int width, int height) {
    // Widens before multiplying: 70000 x 70000 is 4,900,000,000, too big for a 32-bit int.
    return static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
}

}  // namespace

std::shared_ptr<Texture> Texture::Create(int width, int height, std::string name) {
    return std::make_shared<Texture>(width, height, std::move(name));
}

Texture::Texture() : revision_(NextRevision()) {}

Texture::Texture(int width, int height, std::string name) : name_(std::move(name)) {
    Reinitialize(width, height);
}

Texture::Texture(const Texture& other)
    : name_(other.name_),
      revision_(NextRevision()),
      width_(other.width_),
      height_(other.height_),
      mipmaps_(other.mipmaps_),
      pixels_(other.pixels_) {}

Texture& Texture::operator=(const Texture& other) {
    if (this != &other) {
        name_ = other.name_;
        width_ = other.width_;
        height_ = other.height_;
        mipmaps_ = other.mipmaps_;
        pixels_ = other.pixels_;
        Touch();
    }
    return *this;
}

Texture::Texture(Texture&& other) noexcept
    : name_(std::move(other.name_)),
      revision_(NextRevision()),
      width_(other.width_),
      height_(other.height_),
      mipmaps_(other.mipmaps_),
      pixels_(std::move(other.pixels_)) {
    // Zeroed along with the moved-out pixels; otherwise GetPixel on the source would index an
    // empty buffer.
    other.width_ = other.height_ = 0;
    other.pixels_.clear();
    other.Touch();
}

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this != &other) {
        name_ = std::move(other.name_);
        width_ = other.width_;
        height_ = other.height_;
        mipmaps_ = other.mipmaps_;
        pixels_ = std::move(other.pixels_);
        other.width_ = other.height_ = 0;
        other.pixels_.clear();
        other.Touch();
        Touch();
    }
    return *this;
}

void Texture::Touch() { revision_ = NextRevision(); }

void Texture::SetName(std::string name) {
    name_ = std::move(name);
    Touch();
}

void Texture::SetMipmaps(bool mipmaps) {
    mipmaps_ = mipmaps;
    Touch();
}

bool Texture::SetPixels(PixelBuffer pixels) {
    if (pixels.size() != pixels_.size()) {
        Log::Error("[Texture.SetPixels] " + name_ + ": " + std::to_string(pixels.size()) + " pixels for a " +
                   std::to_string(width_) + " x " + std::to_string(height_) + " texture");
        return false;
    }
    pixels_ = std::move(pixels);
    Touch();
    return true;
}

Color32 Texture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return Color32{0, 0, 0, 0};
    }
    // Row-major: in a texture 4 wide, (2, 1) is element 1 * 4 + 2 = 6.
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void Texture::SetPixel(int x, int y, Color32 color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = color;
    // Each single write takes a new revision, even when the colour is unchanged.
    Touch();
}

bool Texture::SetPixelData(int width, int height, PixelBuffer pixels) {
    // Negative sizes need their own test: PixelCount clamps them to 0, so -1 x 5 with an empty
    // buffer would match.
    if (width < 0 || height < 0 || pixels.size() != PixelCount(width, height)) {
        Log::Error("[Texture.SetPixelData] " + name_ + ": " + std::to_string(pixels.size()) + " pixels for " +
                   std::to_string(width) + " x " + std::to_string(height));
        return false;
    }
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
    Touch();
    return true;
}

void Texture::Reinitialize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // The explicit value matters, as PixelBuffer's allocator leaves default-made elements
    // uninitialised.
    pixels_.assign(PixelCount(width_, height_), Color32{0, 0, 0, 0});
    Touch();
}

PixelBuffer Texture::TakePixels() {
    PixelBuffer out = std::move(pixels_);
    // Makes the moved-from buffer definitely empty, to match the 0 x 0 size.
    pixels_.clear();
    width_ = 0;
    height_ = 0;
    Touch();
    return out;
}

}  // namespace Platform
