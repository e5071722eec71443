// The pictures of chapter one, drawn and quantised, and the colour indices their scenes use.
#pragma once

#include "runtime/colour_roles.h"
#include "tools/art/picture.h"
#include "tools/art/picture_spec.h"

namespace tools {

// The colour roles of the scenes (runtime/colour_roles.h), as the drawing code counts.
constexpr int DropsBackground = runtime::DropsBackground;
constexpr int DropsColour = runtime::DropsColour;
constexpr int DropsShownRows = runtime::DropsShownRows;
constexpr int StarSky = runtime::StarSky;
constexpr int StarFar = runtime::StarFar;
constexpr int StarMiddle = runtime::StarMiddle;
constexpr int StarNear = runtime::StarNear;
constexpr int StarColoursFirst = runtime::StarColoursFirst;
constexpr int StarFieldLastRow = runtime::StarFieldLastRow;
constexpr int LampLeftX = runtime::LampLeftX;
constexpr int LampRightX = runtime::LampRightX;
constexpr int LampY = runtime::LampY;
constexpr int LampSize = static_cast<int>(runtime::LampSide);
constexpr int LampLitOuter = runtime::LampLitOuter;
constexpr int LampLitEdge = runtime::LampLitEdge;
constexpr int LampLitCentre = runtime::LampLitCentre;
constexpr int LampGlassDark = runtime::LampGlassDark;
constexpr int LampGlassGleam = runtime::LampGlassGleam;
constexpr int SpriteWidth = runtime::SpriteWidth;
constexpr int SpriteHeight = runtime::SpriteHeight;
constexpr int SpriteSeeThrough = runtime::SpriteSeeThrough;

Drawn draw_group_logo();                // feldx.rlp
Drawn draw_title_logo();                // logo.rlp

struct SpriteScene {
    IndexedPicture background;          // an1_bg.rlp
    IndexedPicture sheet;               // an1.pic, in the background's palette
};
SpriteScene draw_sprite_scene(double dither);

Drawn draw_drops_picture();             // skoda1.pic
Drawn draw_star_picture();              // skoda_be.rlp
Drawn draw_closing_picture();           // park.rlp

// The colours the star scene gives the sky and its three kinds of star.
RoleEntry star_sky_entry();
std::array<RoleEntry, 3> star_entries();
// The drops scene's background and drops.
std::array<RoleEntry, 2> drops_entries();
// The closing picture's lit lamp colours, and the two night colours its unlit glass takes.
std::array<RoleEntry, 3> lamp_entries();
std::array<SharedEntry, 2> glass_entries();

}  // namespace tools
