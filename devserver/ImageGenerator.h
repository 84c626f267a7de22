#pragma once
// Procedural images for the demo catalogue, encoded as PNG: material textures (plain with grain,
// wood, tiles, brushed metal, stone), specular and gloss maps, flat colour swatches, and product
// pictures rendered from the product's own mesh.
#include <cstdint>
#include <string>

namespace Devserver {

class MeshBuilder;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

enum class TextureStyle { Plain, Wood, Tiles, Metal, Stone };

namespace Images {
// RGB8 pixels (w * h * 3 bytes, rows top to bottom) as PNG; empty on failure.
std::string EncodePng(int width, int height, const std::string& rgb);
std::string Texture(TextureStyle style, Rgb color, int size, uint32_t seed);
// Texture() with the glass column of a model with see-through parts (MeshGenerator.h) painted
// in `glass` at `alpha` (0 = invisible, 255 = opaque), as RGBA.
std::string TextureWithGlass(TextureStyle style, Rgb color, int size, uint32_t seed, Rgb glass, uint8_t alpha);
// A uniform grey map (0 = none, 255 = full): specular strength or glossiness.
std::string GreyMap(uint8_t level, TextureStyle style, int size, uint32_t seed);
// A swatch picture for a colour or finish choice.
std::string Swatch(Rgb color, TextureStyle style, int size, uint32_t seed);
// A three-quarter view of the mesh, lit from the upper left, on a light background.
std::string Picture(const MeshBuilder& mesh, Rgb color, int size);
}  // namespace Images

}  // namespace Devserver
