// The starfield: star tables in the WorkBuffer, the 16-bit projection, plot and erase.
#include "chapter1/starfield.h"

#include "machine/display.h"
#include "machine/trace.h"
#include "runtime/music.h"
#include "runtime/palette.h"
#include "runtime/random.h"

namespace chapter1 {

// Moves each star one step at a time: erase the old pixel, project the star afresh, plot it, then
// bring it nearer. All star data lives as 16-bit words in the WorkBuffer, so every helper loads a
// star by index and stores it back, and whatever the buffer held there is overwritten. The erase
// has to come before the plot, because a star remembers only its latest offset. The flags here say
// whether that offset is real yet.
std::array<bool, StarCount> star_plotted{};

namespace {

constexpr std::uint16_t DepthMask = 4095;
constexpr std::uint16_t AxisMask = 511;
constexpr std::int16_t AxisBias = 255;
constexpr std::uint16_t NearestDepth = 80;
// Folds a negative coordinate into range before the unsigned division.
constexpr std::int16_t NegativeFold = 127;
constexpr std::uint16_t ProjectionScale = 2048;
constexpr std::uint16_t MaxPv = 49;
constexpr std::uint16_t MaxPh = 159;
constexpr std::int32_t CentreRow = 50;
constexpr std::int32_t CentreColumn = 160;
constexpr std::uint16_t FarDepth = 2000;
constexpr std::uint16_t MiddleDepth = 1000;
enum class SignMark : std::uint8_t { None, Horizontal, Vertical, Both };

// Words lie low byte first: 300 is kept as 44, then 1. Entry 3 of the depth table is bytes 4006
// and 4007.
std::uint16_t table_word(std::size_t table, std::size_t i) {
    const auto& wb = runtime::work_buffer;
    return static_cast<std::uint16_t>(wb[table + 2 * i] | (wb[table + 2 * i + 1] << 8));
}

void set_table_word(std::size_t table, std::size_t i, std::uint16_t value) {
    auto& wb = runtime::work_buffer;
    wb[table + 2 * i] = static_cast<std::uint8_t>(value);
    wb[table + 2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The product is cut to 16 bits before the division, so only the low five bits of the coordinate
// count: 100 at depth 1000 gives 204800, which wraps to 8192 and yields 8. The depth must not be
// zero; project_star turns away anything below 80 first.
std::uint16_t project_axis(std::int16_t v, std::uint16_t depth) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(v) * ProjectionScale) /
                                      depth);
}

std::int16_t star_random() { return static_cast<std::int16_t>(runtime::next_random(runtime::star_random)); }

}  // namespace

Star load_star(std::size_t i) {
    return Star{static_cast<std::int16_t>(table_word(VerticalTable, i)),
                static_cast<std::int16_t>(table_word(HorizontalTable, i)), table_word(DepthTable, i),
                table_word(PlottedAtTable, i)};
}

void store_star(std::size_t i, const Star& star) {
    set_table_word(VerticalTable, i, static_cast<std::uint16_t>(star.vertical));
    set_table_word(HorizontalTable, i, static_cast<std::uint16_t>(star.horizontal));
    set_table_word(DepthTable, i, star.depth);
    set_table_word(PlottedAtTable, i, star.plotted_at);
}

void star_delay() { runtime::busy_wait(StarDelayIterations); }

// Loads the star first so that its plotted offset survives the new values. Depth falls in 0 to
// 4095 and both coordinates in -255 to 256; the order of the three draws decides which random
// number each gets.
void spawn_star(std::size_t i) {
    Star star = load_star(i);
    star.depth = static_cast<std::uint16_t>(star_random() & DepthMask);
    star.vertical = static_cast<std::int16_t>((star_random() & AxisMask) - AxisBias);
    star.horizontal = static_cast<std::int16_t>((star_random() & AxisMask) - AxisBias);
    store_star(i, star);
}

void erase_star(std::size_t i) {
    if (!star_plotted[i]) return;
    const std::uint16_t at = load_star(i).plotted_at;
    // The colour test spares picture pixels on which the plot was held back.
    if (machine::peek(at) >= LowestStarColour) machine::poke(at, SkyColour);
}

StarProjection project_star(std::size_t i) {
    // A respawned star goes through every test again, since its new depth may also be below 80.
    for (;;) {
        const Star star = load_star(i);
        if (star.depth < NearestDepth) {
            erase_star(i);
            spawn_star(i);
            continue;
        }
        std::int16_t a = star.vertical;
        std::int16_t b = star.horizontal;
        SignMark mark = SignMark::None;
        // With horizontal -10 and vertical -200, the first fold gives 117 and -73, the second
        // turns -73 into 54, and the mark ends as Vertical.
        if (b < 0) {
            mark = SignMark::Horizontal;
            b = static_cast<std::int16_t>(b + NegativeFold);
            if (a < 0) {
                mark = SignMark::Both;
                a = static_cast<std::int16_t>(a + NegativeFold);
            }
        }
        // A vertical value that is still negative after the fold above is folded again,
        // and then only the vertical sign is put back.
        if (a < 0) {
            mark = SignMark::Vertical;
            a = static_cast<std::int16_t>(a + NegativeFold);
        }
        const std::uint16_t pv = project_axis(a, star.depth);
        const std::uint16_t ph = project_axis(b, star.depth);
        if (pv > MaxPv || ph > MaxPh) {
            erase_star(i);
            spawn_star(i);
            continue;
        }
        StarProjection p{static_cast<std::int16_t>(pv), static_cast<std::int16_t>(ph)};
        if (mark == SignMark::Horizontal || mark == SignMark::Both) p.ph = static_cast<std::int16_t>(-p.ph);
        if (mark == SignMark::Vertical || mark == SignMark::Both) p.pv = static_cast<std::int16_t>(-p.pv);
        return p;
    }
}

void plot_star(std::size_t i, std::int16_t pv, std::int16_t ph) {
    Star star = load_star(i);
    // The projection limits keep this within rows 1 to 99 and columns 1 to 319, so the largest
    // offset is 31999.
    const auto at = static_cast<std::uint16_t>((pv + CentreRow) * machine::ScreenWidth + (ph + CentreColumn));
    std::uint8_t colour = NearStarColour;
    if (star.depth > FarDepth)
        colour = FarStarColour;
    else if (star.depth > MiddleDepth)
        colour = MiddleStarColour;
    if (machine::peek(at) == SkyColour) machine::poke(at, colour);
    // Recorded even if the pixel was not sky and nothing was drawn.
    star.plotted_at = at;
    store_star(i, star);
    star_plotted[i] = true;
}

void starfield() {
    // Must precede the first pass, where project_star may erase a star that has no plot yet.
    star_plotted.fill(false);
    for (std::size_t i = 0; i < StarCount; ++i) spawn_star(i);
    // The scene ends with its pattern: a run that waits too long names it.
    const machine::WaitScope waiting("starfield");
    for (;;) {
        for (std::size_t i = 0; i < StarCount; ++i) {
            star_delay();
            // Drawn and unused, but it moves the sequence that the next spawns take from.
            star_random();
            erase_star(i);
            const StarProjection p = project_star(i);
            plot_star(i, p.pv, p.ph);
            // Loaded again because the projection may have respawned the star and the plot has
            // stored a new offset.
            Star star = load_star(i);
            // Cannot wrap below zero: a projected star has a depth of at least 80, so at least 40
            // is left.
            star.depth = static_cast<std::uint16_t>(star.depth - DepthStep);
            store_star(i, star);
            // Tested after each star, so the scene can stop partway through a pass with stars
            // still on the Screen.
            if (runtime::music_row() > runtime::LastRowOfPattern) {
                machine::trace("starfield");
                return;
            }
        }
    }
}

}  // namespace chapter1
