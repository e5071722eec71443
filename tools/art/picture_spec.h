// What a picture of the data set is made of and asked for: its drawing, its file, its roles.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/art/draw.h"
#include "tools/art/picture.h"
#include "tools/formats/picture_files.h"

namespace tools {

// A picture as a drawing hands it over: full colour, with the pixels whose index is decided
// by their role rather than by their colour (see-through, glow, the open sky).
struct Drawn {
    Image image{ScreenWidth, ScreenHeight};
    std::vector<std::int16_t> fixed_index = std::vector<std::int16_t>(machine::ScreenBytes, FreeIndex);
    // Pixels matched to the nearest colour without dither: smooth glows and plain surfaces,
    // where the ordered pattern would show as a checkerboard.
    std::vector<std::uint8_t> undithered = std::vector<std::uint8_t>(machine::ScreenBytes, 0);

    static constexpr std::int16_t FreeIndex = -1;
};

enum class PictureFile : std::uint8_t {
    Rlp,             // palette block and packed stream
    Pic,             // the 64000 pixel bytes
    PicWithPalette,  // the pixels, then the palette block
    Strip,           // 256 bytes that flash up first, then the rows the chapter shows
};

// A palette entry whose colour the scene decides. A painted picture's own colours stay out of
// it; where the picture may hold it (a background, the sky), a pixel painted in exactly its
// colour takes it. The scene's own marks (stars, drops, lit lamps) the picture never holds.
struct RoleEntry {
    int index;
    std::array<int, 3> levels;  // 6-bit
    bool in_picture = false;
};

// An entry that takes the picture's commonest colour in a band of brightness (luma 3r+6g+b
// of 6-bit levels), so that one index serves the scene and the rest of the picture alike.
struct SharedEntry {
    int index;
    int luma_low, luma_high;
};

// Pixels the scene puts in place whatever the picture holds there.
struct Stamp {
    int x, y, width, height;
    std::vector<std::uint8_t> indices;  // width*height, row by row
};

// What a scene asks of a finished picture: broken says how the picture breaks it, or nothing.
struct ColourRole {
    std::string name;
    std::function<std::string(const IndexedPicture&)> broken;
};

struct PictureSpec {
    std::string file;     // "skoda1.pic"
    int chapter = 1;
    std::string drawing;  // what its drawing shows
    PictureFile kind = PictureFile::Rlp;
    // How an RLP picture's stream is packed: the raven's is shown as pixels by the window that
    // slides over it, so it is packed to look like the picture.
    RlpPacking packing = RlpPacking::Shortest;
    double dither = 0.0;  // ordered dither when its colours are reduced, 0 for none
    // The palette it shows in when not its own (chapter two's pictures show in sinist's).
    std::optional<Palette6> shown_in;
    std::vector<RoleEntry> entries;
    // Further indices none of the picture's colours may take (the scene reads them as its own).
    std::vector<int> reserved;
    std::vector<SharedEntry> shared;
    std::vector<Stamp> stamps;
    std::vector<ColourRole> roles;
    // A drawing in full colour for the finishing step to reduce; or, for the few pictures
    // whose colours are chosen with another file's (the sprite and its background, the
    // portrait and its mouths), the indices ready made.
    std::function<Drawn()> draw;
    std::function<IndexedPicture()> draw_indexed;
    // Or made from another picture of the table once that is finished, drawn or painted
    // (the mouths over the face they go on).
    std::string made_from;
    std::function<IndexedPicture(const IndexedPicture&)> derive;
    // Whether a PNG in data/art may take the drawing's place.
    bool paintable = true;
};

}  // namespace tools
