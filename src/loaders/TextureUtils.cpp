/*
 * Resizes a texture's pixels either by picking one source pixel per target pixel or by blending
 * four neighbours. Every public resize call ends in one resampling routine, which reads the
 * current pixels, fills a separate buffer and only then hands that buffer to the texture. Rows are
 * split into contiguous slices run on a worker pool; the slices share the source and the column
 * tables read-only and write disjoint rows, so they need no locks.
 */
#include "loaders/TextureUtils.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/Math.h"

using Platform::Color32;
using Platform::PixelBuffer;
using Platform::Texture;

namespace {

enum class Filter { Point, Bilinear };

inline Platform::Vector4 ToVector(Color32 c) { return Platform::Vector4(c.r, c.g, c.b, c.a); }

// The two horizontal blends, then the vertical one, all four channels at once.
inline Color32 Blend(Color32 a, Color32 b, Color32 c, Color32 d, float fx, float fy) {
    const Platform::Vector4 top = ToVector(a) + (ToVector(b) - ToVector(a)) * fx;
    const Platform::Vector4 bottom = ToVector(c) + (ToVector(d) - ToVector(c)) * fx;
    // The casts below truncate, so adding 0.5 rounds to nearest: 127.6 becomes 128.1 and is stored
    // as 128. Blending keeps channels within 0 to 255, so 255.5 still stores 255.
    const Platform::Vector4 v = top + (bottom - top) * fy + 0.5f;
    return Color32{static_cast<uint8_t>(v.x), static_cast<uint8_t>(v.y), static_cast<uint8_t>(v.z),
                   static_cast<uint8_t>(v.w)};
}

void Resample(Texture& texture, int width, int height, Platform::WorkerPool& pool, Filter filter) {
    const int srcW = texture.GetWidth(), srcH = texture.GetHeight();
    // A side that shrinks to nothing (a 300:1 picture fitted into 256 pixels by whole-number
    // division) keeps one pixel, so that the picture is still shrunk.
    if (width == 0 && height > 0) width = 1;
    if (height == 0 && width > 0) height = 1;
    // Both sides zero, a negative side or an empty source leaves the texture as it was, with a
    // warning.
    if (width <= 0 || height <= 0 || srcW <= 0 || srcH <= 0) {
        Platform::Log::Warning("[TextureUtils] cannot resample " + texture.GetName() + " from " + std::to_string(srcW) +
                               " x " + std::to_string(srcH) + " to " + std::to_string(width) + " x " +
                               std::to_string(height));
        return;
    }
    const Color32* src = texture.GetPixels().data();
    PixelBuffer target(static_cast<size_t>(width) * static_cast<size_t>(height));
    Color32* dst = target.data();

    const bool bilinear = filter == Filter::Bilinear;
    // Bilinear steps over the gaps between source pixels, point over the pixels themselves. From 4
    // to 8 columns, x = 7 maps to 7 * 3/8 = 2.625 (columns 2 and 3, weight 0.625) or to 7 * 4/8 =
    // 3.5 (column 3).
    const float ratioX = bilinear ? static_cast<float>(srcW - 1) / width : static_cast<float>(srcW) / width;
    const float ratioY = bilinear ? static_cast<float>(srcH - 1) / height : static_cast<float>(srcH) / height;
    // Columns are the same for every row: computed once.
    std::vector<int> x0(width), x1(width);
    std::vector<float> fx(width);
    for (int x = 0; x < width; ++x) {
        const float sx = ratioX * static_cast<float>(x);
        // The clamp keeps the index inside the row even if float rounding lifts the product to
        // srcW.
        x0[x] = std::min(static_cast<int>(std::floor(sx)), srcW - 1);
        fx[x] = sx - static_cast<float>(x0[x]);
        // A source one pixel wide has no right neighbour; it blends with itself.
        x1[x] = std::min(x0[x] + 1, srcW - 1);
    }
    const std::vector<TextureUtils::ThreadData> slices =
        TextureUtils::SliceRows(height, static_cast<int>(pool.GetThreadCount()));
    // The lambda holds references to locals and target is moved away right after, so Run must not
    // return before the last slice is done.
    pool.Run(slices.size(), [&](size_t s) {
        for (int y = slices[s].start; y < slices[s].end; ++y) {
            const float sy = ratioY * static_cast<float>(y);
            const int y0 = std::min(static_cast<int>(std::floor(sy)), srcH - 1);
            Color32* out = dst + static_cast<size_t>(y) * static_cast<size_t>(width);
            const Color32* row0 = src + static_cast<size_t>(y0) * static_cast<size_t>(srcW);
            if (!bilinear) {
                for (int x = 0; x < width; ++x) {
                    out[x] = row0[x0[x]];
                }
                continue;
            }
            const float fy = sy - static_cast<float>(y0);
            // On the last source row, the row below is the row itself, which also covers a source
            // one pixel high.
            const Color32* row1 = src + static_cast<size_t>(std::min(y0 + 1, srcH - 1)) * static_cast<size_t>(srcW);
            for (int x = 0; x < width; ++x) {
                out[x] = Blend(row0[x0[x]], row0[x1[x]], row1[x0[x]], row1[x1[x]], fx[x], fy);
            }
        }
    });
    texture.SetPixelData(width, height, std::move(target));
}

}  // namespace

std::vector<TextureUtils::ThreadData> TextureUtils::SliceRows(int targetHeight, int threads) {
    std::vector<ThreadData> slices;
    // Capping at the row count leaves no slice empty; a thread count below 1 counts as 1.
    const int n = std::min(std::max(threads, 1), targetHeight);
    if (n <= 0) {
        return slices;
    }
    const int rows = targetHeight / n;
    for (int i = 0; i < n - 1; ++i) {
        slices.push_back({i * rows, (i + 1) * rows});
    }
    // The last slice takes the remainder: 10 rows on 4 threads give 0-2, 2-4, 4-6 and 6-10, ends
    // exclusive.
    slices.push_back({(n - 1) * rows, targetHeight});
    return slices;
}

void TextureUtils::Point(Texture& texture, int width, int height, Platform::WorkerPool& pool) {
    Resample(texture, width, height, pool, Filter::Point);
}

void TextureUtils::Bilinear(Texture& texture, int width, int height, Platform::WorkerPool& pool) {
    Resample(texture, width, height, pool, Filter::Bilinear);
}

void TextureUtils::Point(Texture& texture, int width, int height) {
    Point(texture, width, height, Platform::WorkerPool::Shared());
}

void TextureUtils::Bilinear(Texture& texture, int width, int height) {
    Bilinear(texture, width, height, Platform::WorkerPool::Shared());
}
