// The colour indices and places that the scenes give a meaning to, for every picture of the
// data set. The chapters draw with them, the art makes its pictures to keep them and the
// tests hold both sides to them: a scene that changes a role changes it here, for all three.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace runtime {

// --- Chapter one ---

// The sprite pass ("an1.pic"): a 79x47 sprite at the sheet's top-left corner, its colour 0
// see-through, drawn in the colours of "an1_bg.rlp".
constexpr std::uint16_t SpriteWidth = 79;
constexpr std::uint16_t SpriteHeight = 47;
constexpr std::uint8_t SpriteSeeThrough = 0;

// The drops ("skoda1.pic"): colour 2 is the background the drops run over and what the
// slide leaves see-through; 255 is the drops, and a pixel of it is taken for a drop and
// erased. The slide shows the picture's top 150 rows.
constexpr std::uint8_t DropsBackground = 2;
constexpr std::uint8_t DropsColour = 255;
constexpr int DropsShownRows = 150;

// The stars ("skoda_be.rlp"): drawn only on colour 1, in three colours by depth; every pixel
// of 246 or above where a star was is erased as a star. The field covers rows 1 to 99.
constexpr std::uint8_t StarSky = 1;
constexpr std::uint8_t StarColoursFirst = 246;
constexpr std::uint8_t StarFar = 251;
constexpr std::uint8_t StarMiddle = 253;
constexpr std::uint8_t StarNear = 249;
constexpr int StarFieldFirstRow = 1;
constexpr int StarFieldLastRow = 99;

// The beat marks ("park.rlp"): two 3x3 lamps at (49, 110) and (113, 110) switch between a lit
// pattern of 246/248/249, colours no other pixel has, and the unlit glass of 18 and 26,
// colours the rest of the night shares.
constexpr int LampLeftX = 49;
constexpr int LampRightX = 113;
constexpr int LampY = 110;
constexpr std::size_t LampSide = 3;
constexpr std::uint8_t LampLitOuter = 246;
constexpr std::uint8_t LampLitEdge = 248;
constexpr std::uint8_t LampLitCentre = 249;
constexpr std::uint8_t LampGlassDark = 18;
constexpr std::uint8_t LampGlassGleam = 26;
// 3 rows of 3 colour indices, top row first.
using LampPattern = std::array<std::uint8_t, LampSide * LampSide>;
constexpr LampPattern LampLit{LampLitOuter, LampLitEdge,   LampLitOuter, LampLitEdge, LampLitCentre,
                              LampLitEdge,  LampLitOuter,  LampLitEdge,  LampLitOuter};
constexpr LampPattern LampUnlit{LampGlassGleam, LampGlassDark,  LampGlassDark,  LampGlassDark, LampGlassGleam,
                                LampGlassGleam, LampGlassGleam, LampGlassDark, LampGlassDark};

// --- Chapter two ---
// Every picture shows in the palette of "sinist.rlp".

// "kez.pic" slides down over Death with its colour 0 see-through.
constexpr std::uint8_t OverlaySeeThrough = 0;
// The glow: in the top 120 rows of the raven picture the chapter turns 252, 253 and 254 into
// colour 0, so only lights meant to go out use them.
constexpr std::uint8_t GlowFirst = 252;
constexpr std::uint8_t GlowLast = 254;
constexpr std::uint8_t GlowErasedTo = 0;
constexpr int GlowEraseRows = 120;
// "mad.pic" is read into rows 133 to 199, after 256 bytes shown first at (64, 133).
constexpr int StripFirstRow = 133;
constexpr int StripRows = 67;
constexpr int StripLeadBytes = 256;
constexpr int StripLeadColumn = 64;

// --- Chapter three ---

// The talking mouth: two 29x19 frames side by side at the top-left of "mouth.pic", put over
// "ulve.rlp" at (159, 120); a frame's colour 0 is see-through.
constexpr int MouthLeft = 159;
constexpr int MouthTop = 120;
constexpr std::uint16_t MouthWidth = 29;
constexpr std::uint16_t MouthHeight = 19;
constexpr std::uint8_t MouthSeeThrough = 0;

}  // namespace runtime
