// The star scene: 100 stars fly towards the viewer over the picture's colour-1 pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/colour_roles.h"

namespace chapter1 {

struct Star {
    std::int16_t vertical;
    std::int16_t horizontal;
    std::uint16_t depth;
    std::uint16_t plotted_at;  // Screen offset of the last plot
};

struct StarProjection {
    std::int16_t pv;  // rows from the centre, -49..49
    std::int16_t ph;  // columns from the centre, -159..159
};

constexpr std::size_t StarCount = 100;
// The star tables sit in the WorkBuffer, one table of 16-bit words per field.
constexpr std::size_t VerticalTable = 0;
constexpr std::size_t HorizontalTable = 2000;
constexpr std::size_t DepthTable = 4000;
constexpr std::size_t PlottedAtTable = 6000;

constexpr std::uint16_t StarDelayIterations = 2000;
constexpr std::uint16_t DepthStep = 40;
constexpr std::uint8_t SkyColour = runtime::StarSky;  // the only picture colour stars are drawn on
constexpr std::uint8_t LowestStarColour = runtime::StarColoursFirst;  // anything from here up is erased as a star
constexpr std::uint8_t FarStarColour = runtime::StarFar;
constexpr std::uint8_t MiddleStarColour = runtime::StarMiddle;
constexpr std::uint8_t NearStarColour = runtime::StarNear;

// Whether star i has a plot to erase: the tables start over the previous scene's bytes.
extern std::array<bool, StarCount> star_plotted;

Star load_star(std::size_t i);
void store_star(std::size_t i, const Star& star);

// Runs until the row is above 60 at the check after a star's update.
void starfield();
void spawn_star(std::size_t i);
// Where star i falls on the view; a star too close or outside the view is made again.
StarProjection project_star(std::size_t i);
void plot_star(std::size_t i, std::int16_t pv, std::int16_t ph);
void erase_star(std::size_t i);
void star_delay();

}  // namespace chapter1
