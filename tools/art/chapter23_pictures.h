// The pictures of chapters two and three as drawn, before their colours are fixed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runtime/colour_roles.h"
#include "tools/art/draw.h"
#include "tools/art/picture.h"
#include "tools/art/picture_spec.h"

namespace tools::chapter23 {

using tools::Drawn;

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
constexpr int MouthLeft = runtime::MouthLeft;
constexpr int MouthTop = runtime::MouthTop;
constexpr int MouthWidth = runtime::MouthWidth;
constexpr int MouthHeight = runtime::MouthHeight;

// The portrait in its own palette and the 320-wide strip of its two mouth frames.
struct Portrait {
    IndexedPicture picture;
    std::vector<std::uint8_t> mouth_strip;  // 64000 bytes; frames at (0, 0) and (29, 0)
};
Portrait make_portrait(double dither);
// The strip of the two drawn mouths over a face, in the face's palette and only in the entries
// usable allows: a frame pixel that comes out as the face's own is left see-through.
std::vector<std::uint8_t> mouths_over(const IndexedPicture& face, const RgbPicture& shut, const RgbPicture& open,
                                      const std::array<bool, 256>& usable, double dither);
// The same over a painted face, in the entries the painting uses.
std::vector<std::uint8_t> mouths_over_painting(const IndexedPicture& face, double dither);

}  // namespace tools::chapter23
