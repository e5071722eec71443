// FreeType rasterising of single glyphs for the font builder.
#include "tools/font/rasterise.h"

#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace tools {

namespace {

constexpr int SubpixelsPerPixel = 64;  // FreeType's 26.6 fixed point

// Pads to at least four hex digits, so 'A' gives U+0041; even eight digits with the prefix and the
// end zero need 11 of the 16 bytes.
std::string code_name(char32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
}

}  // namespace

struct FaceHandles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face belongs to the library and FT_Done_FreeType would take it along, so it goes first;
    // null handles after a partly failed open are skipped.
    ~FaceHandles() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

Face::Face() : handles_(std::make_unique<FaceHandles>()) {}
// Defined here, where FaceHandles is complete, because unique_ptr cannot delete the type the
// header only declares.
Face::~Face() = default;

bool Face::open(const std::string& path, int pixel_size, std::string& why) {
    // Fresh handles release the face and library of an earlier open.
    handles_ = std::make_unique<FaceHandles>();
    if (FT_Init_FreeType(&handles_->library) != 0) {
        why = "FreeType does not start";
        return false;
    }
    if (FT_New_Face(handles_->library, path.c_str(), 0, &handles_->face) != 0) {
        why = "cannot open the font " + path;
        return false;
    }
    if (FT_Set_Pixel_Sizes(handles_->face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
        why = path + " has no size of " + std::to_string(pixel_size) + " pixels";
        return false;
    }
    return true;
}

std::optional<GlyphCoverage> Face::rasterise(char32_t code, int max_descent, std::string& why) {
    FT_Face face = handles_->face;
    if (face == nullptr) {
        why = "no face is open";
        return std::nullopt;
    }
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) {
        why = "the font has no glyph for " + code_name(code);
        return std::nullopt;
    }
    // Embedded bitmaps are refused because the pressing below needs outline points to move.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        why = "the glyph of " + code_name(code) + " has no outline";
        return std::nullopt;
    }
    FT_Outline& outline = face->glyph->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // With max_descent 3 the floor is -192; if yMin is -320, a point at -160 moves to -160 * -192
    // / -320 = -96. Points on or above the baseline stay.
    const FT_Pos floor = -static_cast<FT_Pos>(max_descent) * SubpixelsPerPixel;
    if (box.yMin < floor) {
        // The control box bounds the curves, so scaling it into the limit keeps all ink above it.
        for (int i = 0; i < outline.n_points; ++i) {
            FT_Vector& p = outline.points[i];
            if (p.y < 0) p.y = p.y * floor / box.yMin;
        }
    }
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        why = "FreeType cannot render " + code_name(code);
        return std::nullopt;
    }
    // The glyph slot is reused by the next load, so the pixels are copied out, row by row because
    // pitch may exceed width.
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    GlyphCoverage out;
    out.width = static_cast<int>(bitmap.width);
    out.rows = static_cast<int>(bitmap.rows);
    out.top = face->glyph->bitmap_top;
    out.alpha.resize(static_cast<std::size_t>(out.width * out.rows));
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.width; ++x)
            out.alpha[static_cast<std::size_t>(y * out.width + x)] = bitmap.buffer[y * bitmap.pitch + x];
    return out;
}

}  // namespace tools
