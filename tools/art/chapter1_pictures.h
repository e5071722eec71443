// The pictures of chapter one, drawn and quantised, and the colour indices their scenes use.
#pragma once

#include "tools/art/picture.h"

namespace tools {

// The drops scene: colour 2 is the background and see-through, 255 the drops.
constexpr int DropsBackground = 2;
constexpr int DropsColour = 255;
constexpr int DropsShownRows = 150;
// The star scene: stars fly over colour 1 in rows 1-99, in three colours by depth; the
// scene takes every pixel of 246 or above for a star, so the picture has none.
constexpr int StarSky = 1;
constexpr int StarFar = 251;
constexpr int StarMiddle = 253;
constexpr int StarNear = 249;
constexpr int StarColoursFirst = 246;
constexpr int StarFieldLastRow = 99;
// The closing picture's two lamps, each a 3x3 spot whose colours the beat marks change.
constexpr int LampLeftX = 49;
constexpr int LampRightX = 113;
constexpr int LampY = 110;
constexpr int LampSize = 3;
constexpr int LampLitOuter = 246;
constexpr int LampLitEdge = 248;
constexpr int LampLitCentre = 249;
constexpr int LampGlassDark = 18;
constexpr int LampGlassGleam = 26;
// The sprite sheet: a 79x47 sprite at its top-left corner, colour 0 see-through.
constexpr int SpriteWidth = 79;
constexpr int SpriteHeight = 47;
constexpr int SpriteSeeThrough = 0;

IndexedPicture draw_group_logo();       // feldx.rlp
IndexedPicture draw_title_logo();       // logo.rlp

struct SpriteScene {
    IndexedPicture background;          // an1_bg.rlp
    IndexedPicture sheet;               // an1.pic, in the background's palette
};
SpriteScene draw_sprite_scene();

IndexedPicture draw_drops_picture();    // skoda1.pic
IndexedPicture draw_star_picture();     // skoda_be.rlp
IndexedPicture draw_closing_picture();  // park.rlp

}  // namespace tools
