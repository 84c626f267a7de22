#pragma once
// Resamples a texture in place to a new size, nearest pixel (Point) or bilinear (Bilinear),
// spreading the target rows over the worker pool and the calling thread, which waits.
//
// Ratios: Point uses source size / target size; Bilinear uses (source size - 1) / target size,
// so its samples never reach the source's last row and column from the left or bottom.
// Channels are blended as floats and rounded to the nearest byte. A target side of 0 (the other
// one positive) becomes 1: a picture of extreme aspect still shrinks, to one pixel across.
// Main thread (the pool serves one resampling at a time).
#include <vector>

#include "platform/Texture.h"
#include "platform/WorkerPool.h"

class TextureUtils {
public:
    // A range of target rows, end exclusive.
    struct ThreadData {
        int start = 0;
        int end = 0;
    };

    static void Point(Platform::Texture& texture, int width, int height);
    static void Bilinear(Platform::Texture& texture, int width, int height);
    // The same on a pool of one's choosing (a pool without workers runs on the calling thread).
    static void Point(Platform::Texture& texture, int width, int height, Platform::WorkerPool& pool);
    static void Bilinear(Platform::Texture& texture, int width, int height, Platform::WorkerPool& pool);

    // min(threads, target height) slices: all but the last have target height / n rows, the
    // last takes the rest.
    static std::vector<ThreadData> SliceRows(int targetHeight, int threads);
};
