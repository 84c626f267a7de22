/*
 * Produces PNG byte strings in two ways: flat material images, and a small software render of a
 * mesh. For the flat ones, Render fills an RGB buffer by multiplying one colour with the factor
 * Shade gives for each pixel, and the callers alter that buffer where needed before it is encoded.
 * Picture bypasses Render and does its own projection, lighting and depth test. Nothing is kept
 * between calls: the noise is seeded per image, so equal arguments give equal pixels.
 */
#include "ImageGenerator.h"


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "MeshGenerator.h"
#include "platform/image/ImageEncoding.h"

namespace Devserver {

namespace {

// Small deterministic noise, so a re-seeded database holds the same images.
struct Noise {
    uint32_t state;
    // The added constant makes seed 0 start at 12345 instead of 0, a state the xorshift steps
    // could not leave.
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Uses the low 24 bits, so the result lies in 0 to 1 with both ends possible.
        return (state & 0xFFFFFF) / double(0xFFFFFF);
    }
};

// Limits before the cast, since converting an out-of-range double to uint8_t is undefined. The
// fraction is dropped: 254.9 gives 254.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Returns a brightness factor near 1 that the caller multiplies into the colour. Most branches
// draw from `noise`, so the result depends on the order in which pixels are visited, not only on x
// and y.
double Shade(TextureStyle style, int x, int y, int size, Noise& noise, const std::vector<double>& rowJitter) {
    const double fx = double(x) / size, fy = double(y) / size;
    switch (style) {
        case TextureStyle::Plain: return 1.0 + (noise.Next() - 0.5) * 0.05;
        case TextureStyle::Wood: {
            // The factor 18 times pi gives nine light and dark bands across the width. The sine of
            // fy bends them, and the jitter is taken by x, so it shifts whole columns.
            double ring = std::sin((fx * 18.0 + std::sin(fy * 6.0) * 0.6 + rowJitter[x % size]) * 3.14159);
            return 0.86 + 0.1 * ring + (noise.Next() - 0.5) * 0.06;
        }
        case TextureStyle::Tiles: {
            // With size 512, grout is max(2, 5) = 5 and cell is 128, so columns 0 to 4, 128 to 132
            // and so on are joints, and rows likewise.
            const int tiles = 4, grout = std::max(2, size / 96);
            const int cell = size / tiles;
            const bool joint = (x % cell) < grout || (y % cell) < grout;
            return joint ? 0.72 : 1.0 + (noise.Next() - 0.5) * 0.04;
        }
        // The jitter is taken by y here, so a whole row shares one offset and the result is
        // horizontal streaks.
        case TextureStyle::Metal: return 0.92 + 0.07 * rowJitter[y % size] + (noise.Next() - 0.5) * 0.03;
        case TextureStyle::Stone: {
            double vein = std::fabs(std::sin(fx * 9.0 + fy * 5.0 + std::sin(fy * 13.0) * 0.8));
            // The sixth power keeps the veins narrow: a vein value of 1 adds 0.1, but 0.8 adds
            // only about 0.026.
            return 0.9 + 0.1 * std::pow(vein, 6.0) + (noise.Next() - 0.5) * 0.08;
        }
    }
    return 1.0;
}

std::string Render(TextureStyle style, Rgb color, int size, uint32_t seed) {
    Noise noise(seed);
    std::vector<double> jitter(size);
    // The jitter is drawn before any pixel from the same sequence. Changing this order, or the
    // number of draws, changes every image for a given seed.
    for (double& j : jitter) j = noise.Next() - 0.5;
    std::string rgb(size * size * 3, '\0');
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double s = Shade(style, x, y, size, noise, jitter);
            const size_t i = (size_t(y) * size + x) * 3;
            rgb[i] = static_cast<char>(Clamp(color.r * s));
            rgb[i + 1] = static_cast<char>(Clamp(color.g * s));
            rgb[i + 2] = static_cast<char>(Clamp(color.b * s));
        }
    }
    return rgb;
}

}  // namespace

namespace Images {

std::string EncodePng(int width, int height, const std::string& rgb) {
    // The encoder gets a bare pointer without a length, so the buffer must match the dimensions
    // exactly. The sign tests come first, so a negative number never reaches the size_t product.
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * height * 3) return {};
    std::vector<uint8_t> png =
        Platform::ImageEncoding::EncodePng(width, height, 3, reinterpret_cast<const uint8_t*>(rgb.data()));
    return std::string(png.begin(), png.end());
}

std::string Texture(TextureStyle style, Rgb color, int size, uint32_t seed) {
    return EncodePng(size, size, Render(style, color, size, seed));
}

// Calls Render with the same arguments as Texture would, so the pixels outside the glass column
// are identical to the plain texture.
std::string TextureWithGlass(TextureStyle style, Rgb color, int size, uint32_t seed, Rgb glass, uint8_t alpha) {
    const std::string rgb = Render(style, color, size, seed);
    if (size <= 0 || rgb.size() != size_t(size) * size * 3) return {};
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    // The column is a fraction of the width, cut down to whole pixels, and `to` is exclusive.
    // MeshBuilder::ToObj aims glass vertices at this column, so the constants must stay shared.
    const int from = static_cast<int>(kGlassColumnFrom * size), to = static_cast<int>(kGlassColumnTo * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const size_t i = size_t(y) * size + x;
            const bool pane = x >= from && x < to;
            rgba[i * 4 + 0] = pane ? glass.r : static_cast<uint8_t>(rgb[i * 3 + 0]);
            rgba[i * 4 + 1] = pane ? glass.g : static_cast<uint8_t>(rgb[i * 3 + 1]);
            rgba[i * 4 + 2] = pane ? glass.b : static_cast<uint8_t>(rgb[i * 3 + 2]);
            rgba[i * 4 + 3] = pane ? alpha : 255;
        }
    std::vector<uint8_t> png = Platform::ImageEncoding::EncodePng(size, size, 4, rgba.data());
    return std::string(png.begin(), png.end());
}

// The level is a base, not an exact value, because the style's shading still applies: level 200 in
// Plain varies from about 195 to 205. Level 0 stays 0, as the shading only multiplies.
std::string GreyMap(uint8_t level, TextureStyle style, int size, uint32_t seed) {
    return EncodePng(size, size, Render(style, Rgb{level, level, level}, size, seed));
}

std::string Swatch(Rgb color, TextureStyle style, int size, uint32_t seed) {
    std::string rgb = Render(style, color, size, seed);
    // A light frame marks it as a swatch in the option lists.
    const int frame = std::max(2, size / 32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // At size 128 the frame is 4 pixels: columns 0 to 3 and 124 to 127, and the same rows.
            if (x < frame || y < frame || x >= size - frame || y >= size - frame) {
                const size_t i = (size_t(y) * size + x) * 3;
                rgb[i] = rgb[i + 1] = rgb[i + 2] = static_cast<char>(235);
            }
        }
    }
    return EncodePng(size, size, rgb);
}

// Draws the triangles in any order with a depth buffer, in parallel projection, so size on screen
// does not depend on distance.
std::string Picture(const MeshBuilder& mesh, Rgb color, int size) {
    // Turn the model 35 degrees about y and tilt it 20 degrees towards the viewer, then fit the
    // projected bounds into the picture with a margin.
    const double yaw = 35.0 * 3.14159265 / 180.0, pitch = 20.0 * 3.14159265 / 180.0;
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const auto& verts = mesh.Vertices();
    std::vector<V3> view(verts.size());
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (size_t i = 0; i < verts.size(); ++i) {
        const V3 p = verts[i].p;
        const double x1 = p.x * cy + p.z * sy, z1 = -p.x * sy + p.z * cy;
        // After the tilt, a larger z2 is nearer to the viewer; the depth test below relies on
        // that.
        const double y2 = p.y * cp - z1 * sp, z2 = p.y * sp + z1 * cp;
        view[i] = {x1, y2, z2};
        minX = std::min(minX, x1), maxX = std::max(maxX, x1);
        minY = std::min(minY, y2), maxY = std::max(maxY, y2);
    }
    std::string rgb(size_t(size) * size * 3, static_cast<char>(244));
    // Without vertices the bounds still hold their start values of 1e9, so the plain background is
    // returned before they are used.
    if (verts.empty()) return EncodePng(size, size, rgb);
    // One scale for both axes keeps the proportions. With size 400 and a larger extent of 2 it is
    // 336 / 2 = 168 pixels per unit; 1e-6 prevents division by zero for a single point.
    const double scale = 0.84 * size / std::max({maxX - minX, maxY - minY, 1e-6});
    const double offX = size * 0.5 - (minX + maxX) * 0.5 * scale;
    // The sign differs from offX because image rows grow downwards while y grows upwards.
    const double offY = size * 0.5 + (minY + maxY) * 0.5 * scale;
    std::vector<double> depth(size_t(size) * size, -1e18);
    const V3 light{-0.45, 0.75, 0.5};
    const double lightLen = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    for (const auto& t : mesh.Triangles()) {
        const V3 a = view[t.v[0]], b = view[t.v[1]], c = view[t.v[2]];
        const V3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        V3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (nl < 1e-12) continue;
        n = {n.x / nl, n.y / nl, n.z / nl};
        // The absolute value lights both sides of a triangle alike, so winding does not affect the
        // shade.
        const double lambert = std::fabs(n.x * light.x + n.y * light.y + n.z * light.z) / lightLen;
        const double shade = 0.35 + 0.65 * lambert;
        const double ax = offX + a.x * scale, ay = offY - a.y * scale;
        const double bx = offX + b.x * scale, by = offY - b.y * scale;
        const double cx = offX + c.x * scale, cyy = offY - c.y * scale;
        // Twice the signed area. Dividing by it below makes the weights positive inside the
        // triangle for either winding.
        const double area = (bx - ax) * (cyy - ay) - (by - ay) * (cx - ax);
        if (std::fabs(area) < 1e-9) continue;
        const int x0 = std::max(0, int(std::floor(std::min({ax, bx, cx}))));
        const int x1 = std::min(size - 1, int(std::ceil(std::max({ax, bx, cx}))));
        const int y0 = std::max(0, int(std::floor(std::min({ay, by, cyy}))));
        const int y1 = std::min(size - 1, int(std::ceil(std::max({ay, by, cyy}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double w0 = ((bx - px) * (cyy - py) - (by - py) * (cx - px)) / area;
                const double w1 = ((cx - px) * (ay - py) - (cyy - py) * (ax - px)) / area;
                const double w2 = 1.0 - w0 - w1;
                // Zero weights count as inside, so neighbouring triangles leave no gap along a
                // shared edge.
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const double z = w0 * a.z + w1 * b.z + w2 * c.z;
                const size_t i = size_t(y) * size + x;
                // On equal depth the triangle drawn first keeps the pixel.
                if (z <= depth[i]) continue;
                depth[i] = z;
                rgb[i * 3] = static_cast<char>(Clamp(color.r * shade + 12));
                rgb[i * 3 + 1] = static_cast<char>(Clamp(color.g * shade + 12));
                rgb[i * 3 + 2] = static_cast<char>(Clamp(color.b * shade + 12));
            }
        }
    }
    return EncodePng(size, size, rgb);
}

}  // namespace Images

}  // namespace Devserver
