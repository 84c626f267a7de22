/*
 * Converts between UTF-8 and code points, and rasterises glyphs with FreeType into a single atlas
 * texture. GetGlyph looks in a cache by size and code point; on a miss it renders, finds room
 * through Place, copies the coverage and stores the result. When the atlas has no room, cache and
 * texture are emptied together and filled again on demand. The FreeType face has one current size,
 * shared by all measuring and rendering calls, so each sets its size first.
 */
#include "platform/ui/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "platform/Log.h"
#include "platform/Process.h"

namespace Platform::UI {

namespace {
constexpr int kAtlasSize = 1024;
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string g_defaultPath = kSystemFont;
}  // namespace

// The lead byte gives the length and the top bits, and each following byte adds six more. E2 82 AC
// gives 2, then 0x82, then 0x20AC.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // A stray continuation byte, or a sequence cut off by the end of the text, costs one byte
        // only, so decoding picks up again at the next valid lead byte.
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc >> 6) != 0x2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The bytes C0 80 would give 0, below the two-byte minimum 0x80. They are refused, and
        // each of the two becomes its own U+FFFD.
        if (!ok || cp < minimum[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

// Writes the shortest form by range: U+00E9 becomes C3 A9. Values are not checked, so callers pass
// valid code points.
std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The face goes first because closing the library also frees the faces it still owns. The null
// tests cover a Load that stopped halfway.
Font::~Font() {
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

std::shared_ptr<Font> Font::Load(const std::string& path) {
    std::shared_ptr<Font> f(new Font());
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        Log::Error("Font: FreeType could not start");
        return nullptr;
    }
    // Handed to the object at once, so its destructor frees the library when opening the face
    // fails below.
    f->library_ = lib;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        Log::Error("Font file missing or unreadable: " + path);
        return nullptr;
    }
    f->face_ = face;
    f->path_ = path;
    f->atlas_ = Texture::Create(kAtlasSize, kAtlasSize, "GlyphAtlas");
    // White everywhere; glyph coverage goes into alpha.
    PixelBuffer px(static_cast<size_t>(kAtlasSize) * kAtlasSize, Color32{255, 255, 255, 0});
    f->atlas_->SetPixels(std::move(px));
    return f;
}

void Font::SetDefaultPath(const std::string& path) {
    // A font chosen for this run (--font) goes back to the system's when the process state ends.
    static bool enrolled = false;
    if (!enrolled) {
        enrolled = true;
        Process::Enrol("UI.DefaultFont", [] {
            g_defaultPath = kSystemFont;
            // Lets the next SetDefaultPath enrol again after the state has been reset.
            enrolled = false;
        });
    }
    g_defaultPath = path;
}
const std::string& Font::DefaultPath() { return g_defaultPath; }

std::shared_ptr<Font> Font::Default() {
    static std::shared_ptr<Font> font;
    static std::string loadedPath;
    static bool failed = false;
    // Loads only when the path differs from the last one tried. A missing file is therefore tried
    // and logged once, and null is returned until the path changes. Callers holding the previous
    // font keep it alive through their own shared_ptr.
    if (loadedPath != g_defaultPath) {
        loadedPath = g_defaultPath;
        failed = false;
        font = Load(g_defaultPath);
        failed = !font;
    }
    (void)failed;
    return font;
}

// Skips FreeType when the size is already set. A failure leaves currentSize_ alone, so the next
// call tries again.
bool Font::SetSize(int pixelSize) {
    if (pixelSize == currentSize_) return true;
    if (FT_Set_Pixel_Sizes(static_cast<FT_Face>(face_), 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
    currentSize_ = pixelSize;
    return true;
}

// Fills the atlas in rows, with a pixel between neighbours so that sampling doesn't pick up the
// next glyph. At penX_ 1000 a glyph 30 wide would need 1031 of 1024, so it opens a new row below
// the tallest glyph of the current one. False means that there is no room.
bool Font::Place(int w, int h, int& x, int& y) {
    if (penX_ + w + 1 > kAtlasSize) {
        penX_ = 1;
        penY_ += rowHeight_ + 1;
        rowHeight_ = 0;
    }
    if (penY_ + h + 1 > kAtlasSize || w + 2 > kAtlasSize) return false;
    x = penX_;
    y = penY_;
    penX_ += w + 1;
    rowHeight_ = std::max(rowHeight_, h);
    return true;
}

// The reference points into the cache and holds until the atlas is restarted, which a later call
// may do; copy the glyph to keep it longer.
const Glyph& Font::GetGlyph(char32_t cp, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 256);
    // Size in the upper 32 bits, code point in the lower. The size is clamped before this, so 300
    // and 256 share one entry.
    uint64_t key = (static_cast<uint64_t>(pixelSize) << 32) | cp;
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Glyph g;
    FT_Face face = static_cast<FT_Face>(face_);
    if (SetSize(pixelSize)) {
        FT_UInt index = FT_Get_Char_Index(face, cp);
        // A character the font lacks is shown as U+FFFD; if that is lacking too, index 0 draws the
        // font's own missing-glyph shape.
        if (index == 0 && cp != 0xFFFD) index = FT_Get_Char_Index(face, 0xFFFD);
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0) {
            FT_GlyphSlot slot = face->glyph;
            // FreeType gives the advance in 1/64 pixel: 640 means 10 pixels.
            g.advance = static_cast<float>(slot->advance.x) / 64.0f;
            g.bearingX = static_cast<float>(slot->bitmap_left);
            g.bearingY = static_cast<float>(slot->bitmap_top);
            int w = static_cast<int>(slot->bitmap.width), h = static_cast<int>(slot->bitmap.rows);
            int x = 0, y = 0;
            bool placed = w > 0 && h > 0 && Place(w, h, x, y);
            // With an empty cache a restart would gain nothing, as the glyph is too large even for
            // a fresh atlas.
            if (!placed && w > 0 && h > 0 && !glyphs_.empty()) {
                // The atlas is full (many sizes over time): start it again. Quads already made
                // this frame may show wrong glyphs once; the next frame rasterises afresh.
                glyphs_.clear();
                PixelBuffer clear(static_cast<size_t>(kAtlasSize) * kAtlasSize, Color32{255, 255, 255, 0});
                atlas_->SetPixels(std::move(clear));
                penX_ = penY_ = 1;
                rowHeight_ = 0;
                Log::Debug("Font: glyph atlas full, started again");
                placed = Place(w, h, x, y);
            }
            if (placed) {
                // Atlas rows are stored bottom-up; the bitmap's first row is its top.
                for (int row = 0; row < h; ++row)
                    for (int col = 0; col < w; ++col) {
                        uint8_t a = slot->bitmap.buffer[row * slot->bitmap.pitch + col];
                        // For y 1 and height 20 the rows go from 1022 down to 1003, which matches
                        // v1 = 1023/1024 and v0 = 1003/1024 below.
                        atlas_->SetPixel(x + col, kAtlasSize - 1 - (y + row), {255, 255, 255, a});
                    }
                g.width = w;
                g.height = h;
                float fs = static_cast<float>(kAtlasSize);
                g.u0 = static_cast<float>(x) / fs;
                g.u1 = static_cast<float>(x + w) / fs;
                g.v1 = static_cast<float>(kAtlasSize - y) / fs;
                g.v0 = static_cast<float>(kAtlasSize - y - h) / fs;
            }
        }
    }
    // Stored even when nothing was drawn: a space keeps its advance with size 0, and a glyph that
    // failed to load is not tried again on each use.
    return glyphs_.emplace(key, g).first->second;
}

// The distance to add between the two characters, in pixels and often negative; 0 when the font
// has no kerning table.
float Font::Kerning(char32_t left, char32_t right, int pixelSize) {
    FT_Face face = static_cast<FT_Face>(face_);
    if (!FT_HAS_KERNING(face) || !SetSize(pixelSize)) return 0;
    FT_Vector k{};
    FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT, &k);
    return static_cast<float>(k.x) / 64.0f;
}

float Font::LineHeight(int pixelSize) {
    // Estimate when the size can't be set: 20 pixels give a line of 24, and Ascender's 0.8 gives
    // 16.
    if (!SetSize(pixelSize)) return static_cast<float>(pixelSize) * 1.2f;
    return static_cast<float>(static_cast<FT_Face>(face_)->size->metrics.height) / 64.0f;
}

float Font::Ascender(int pixelSize) {
    if (!SetSize(pixelSize)) return static_cast<float>(pixelSize) * 0.8f;
    return static_cast<float>(static_cast<FT_Face>(face_)->size->metrics.ascender) / 64.0f;
}

}  // namespace Platform::UI
