// The pictures of chapters two and three as drawn, before their colours are fixed.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/art/draw.h"
#include "tools/art/picture.h"

namespace tools::chapter23 {

// A picture in full colour, with the pixels whose palette index is decided by their
// role rather than by their colour (see-through, glow).
struct Drawn {
    Image image{ScreenWidth, ScreenHeight};
    std::vector<std::int16_t> fixed_index = std::vector<std::int16_t>(platform::ScreenBytes, FreeIndex);

    static constexpr std::int16_t FreeIndex = -1;
};

// Death in a gothic window; the storm state is the same scene struck by lightning, eyes
// lit and jaw dropped, for the beat flicker.
enum class SinistState : std::uint8_t { Calm, Storm };
Drawn draw_sinist(SinistState state);
// The demon's hand that comes down over Death: its colour 0 is see-through.
Drawn draw_kez();
// The raven on the dead tree above the graveyard; its eye and the eyes in the tree's hollow
// use the glow colours.
Drawn draw_sinmad();
// The same graveyard with the raven in flight over it; the chapter shows rows 133..199.
Drawn draw_mad();
// The giant's foot coming down from the storm clouds.
Drawn draw_lab();

// The storyteller's portrait, with his mouth at rest (as the picture), shut or open.
enum class MouthState : std::uint8_t { Rest, Shut, Open };
Drawn draw_ulve(MouthState mouth);

// Where the mouth frames go on the portrait: x 159..187, y 120..138.
constexpr int MouthLeft = 159;
constexpr int MouthTop = 120;
constexpr int MouthWidth = 29;
constexpr int MouthHeight = 19;

// Chapter two's pictures in the one palette they share: every index is a colour of it.
// Black is kept out of a picture whose colour 0 means see-through.
IndexedPicture fix_colours(const Drawn& drawn, const Palette6& palette, bool black_is_reserved);

// The pixels of chapter two's files, all in the palette of "sinist.rlp".
struct Chapter2Pictures {
    Palette6 palette{};
    std::vector<std::uint8_t> sinist, sinist2, kez, sinmad, lab;
    std::vector<std::uint8_t> mad;  // the whole file: 256 bytes, then the 67 rows that show
};
Chapter2Pictures make_chapter_two();

// The portrait in its own palette and the 320-wide strip of its two mouth frames.
struct Portrait {
    IndexedPicture picture;
    std::vector<std::uint8_t> mouth_strip;  // 64000 bytes; frames at (0, 0) and (29, 0)
};
Portrait make_portrait();

}  // namespace tools::chapter23
