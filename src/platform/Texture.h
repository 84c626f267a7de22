#pragma once
// CPU-side RGBA8 texture: width, height and pixels, row 0 at the bottom of the image (the
// texture-coordinate origin), each row left to right.
//
// No GPU state lives here. Every change bumps GetRevision() to a value no texture has had
// before, so a renderer that remembers (texture, revision) knows when to upload again.
// Textures are shared through std::shared_ptr; one texture is used from one thread at a time.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

struct Color32 {
    uint8_t r, g, b, a;
    friend constexpr bool operator==(const Color32&, const Color32&) = default;
};

// Leaves new elements uninitialised, so a pixel buffer about to be overwritten by a decoder or
// a resampler is not written twice.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using PixelBuffer = std::vector<Color32, DefaultInitAllocator<Color32>>;

class Texture {
public:
    // A width x height texture of transparent black; negative sizes count as 0.
    static std::shared_ptr<Texture> Create(int width, int height, std::string name = {});

    Texture();
    Texture(int width, int height, std::string name = {});
    // A copy is a texture of its own: same pixels, a new revision.
    Texture(const Texture& other);
    Texture& operator=(const Texture& other);
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;

    const std::string& GetName() const { return name_; }
    void SetName(std::string name);
    uint64_t GetRevision() const { return revision_; }

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    bool GetMipmaps() const { return mipmaps_; }
    void SetMipmaps(bool mipmaps);

    const PixelBuffer& GetPixels() const { return pixels_; }
    // Refused with a log line when the count is not width x height.
    bool SetPixels(PixelBuffer pixels);
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 color);

    // New size with the given pixels (width x height of them, or refused with a log line).
    bool SetPixelData(int width, int height, PixelBuffer pixels);
    // New size; the pixels become transparent black.
    void Reinitialize(int width, int height);
    // Hands the pixel storage out (for reuse by a decoder or resampler); the texture becomes 0 x 0.
    PixelBuffer TakePixels();

private:
    void Touch();

    std::string name_;
    uint64_t revision_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool mipmaps_ = false;
    PixelBuffer pixels_;
};

}  // namespace Platform
