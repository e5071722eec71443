// The drops scene: the sliding picture, the two groups of drops and their pacing.
#include "chapter1/drops.h"

#include <algorithm>

#include "machine/display.h"
#include "machine/trace.h"
#include "runtime/asset.h"
#include "runtime/music.h"
#include "runtime/palette.h"
#include "runtime/random.h"

namespace chapter1 {

std::array<Drop, DropCount> drops{};
std::uint16_t slide_counter = SlideCounterStart;

namespace {

// Signed, so that the strip's left end can be seen to fall before the WorkBuffer.
constexpr auto RowBytes = static_cast<std::int32_t>(machine::ScreenWidth);
constexpr std::uint16_t RandomRowMask = 255;
// A column that has stepped below 0 reads as a large unsigned number.
constexpr std::uint16_t ColumnWrapped = 500;
constexpr std::uint16_t RightColumn = machine::ScreenWidth - 1;

constexpr std::uint32_t PictureRows = 150;
// The picture's first row lands on Screen row 40.
constexpr std::uint32_t PictureScreenStart = 40 * RowBytes;
// A strip ends at most at the picture's last row's end, so the pixel right of it, which says
// whether a see-through pixel clears a solid run's edge, is always in the WorkBuffer.
static_assert(PictureRows * RowBytes < runtime::WorkBufferBytes);

std::uint16_t drop_offset(const Drop& d) { return machine::screen_offset(d.column, d.row); }

std::uint16_t random_row() {
    return static_cast<std::uint16_t>((runtime::next_random(runtime::drops_random) & RandomRowMask) % machine::ScreenHeight);
}

}  // namespace

void drop_delay() { runtime::busy_wait(DropDelayIterations); }

void step_drop(std::size_t i) {
    Drop& d = drops[i];
    drop_delay();
    if (machine::peek(drop_offset(d)) == DropColour) machine::poke(drop_offset(d), BackgroundColour);
    --d.column;
    if (d.column > ColumnWrapped) {
        d.column = RightColumn;
        d.row = random_row();
    }
    if (machine::peek(drop_offset(d)) == BackgroundColour) machine::poke(drop_offset(d), DropColour);
}

void slide_picture_step() {
    const std::int32_t w = slide_counter / 2;
    ++slide_counter;
    const auto& picture = runtime::work_buffer;
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(PictureRows); ++r) {
        const std::int32_t s0 = (RowBytes - w) + r * RowBytes;
        const std::int32_t d0 = static_cast<std::int32_t>(PictureScreenStart) + r * RowBytes;
        // Once the strip is wider than the picture, its left end would start before the
        // WorkBuffer for the first row, and the last row's spill would run off the Screen:
        // those pixels are left out.
        const std::int32_t first = std::max(0, -s0);
        const std::int32_t end = std::min(w, static_cast<std::int32_t>(machine::ScreenBytes) - d0);
        if (end <= first) continue;
        const std::uint8_t* strip = picture.data() + s0 + first;
        // A solid pixel is copied; so is the see-through pixel just left of a solid run, which
        // clears where that run's edge stood a column earlier: the moving picture leaves no trail.
        machine::poke_run(static_cast<std::uint16_t>(d0 + first), strip, static_cast<std::uint32_t>(end - first),
                           [strip](std::size_t i) {
                               return (strip[i] != BackgroundColour) | (strip[i + 1] != BackgroundColour);
                           });
    }
}

void drifting_drops() {
    runtime::open_asset("skoda1.pic");
    runtime::read_asset(runtime::work_buffer.data(), runtime::WorkBufferBytes);
    runtime::read_asset(runtime::target_palette.data(), runtime::target_palette.size());
    runtime::upload_palette(runtime::target_palette.data() + runtime::PaletteLead);
    runtime::close_raw_asset(runtime::RawFile::Picture);

    machine::fill(0, machine::ScreenBytes, BackgroundColour);
    for (Drop& d : drops) {
        d.column = static_cast<std::uint16_t>(runtime::next_random(runtime::drops_random) % machine::ScreenWidth);
        d.row = random_row();
    }

    // The slow group moves once for every two moves of the fast group, and without a
    // look at the music.
    std::uint8_t phase = 0;
    // The scene ends with its pattern: a run that waits too long names it.
    const machine::WaitScope waiting("drifting_drops");
    for (;;) {
        slide_picture_step();
        for (std::size_t i = 0; i < FastDropCount; ++i) step_drop(i);
        if (runtime::music_row() > runtime::LastRowOfPattern) break;
        phase ^= 1;
        if (phase == 1) continue;
        for (std::size_t i = FastDropCount; i < DropCount; ++i) step_drop(i);
    }
    machine::trace("drifting_drops");
}

}  // namespace chapter1
