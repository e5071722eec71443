// The overlay slide and its scroll-out, the window slide and the roll-in: runs of WorkBuffer
// bytes copied to the Screen, a little further each pass, with no pause between passes.
#include "chapter2/slides.h"

#include <algorithm>
#include <cstdint>

#include "machine/display.h"
#include "machine/trace.h"
#include "runtime/asset.h"
#include "runtime/colour_roles.h"
#include "runtime/palette.h"

namespace chapter2 {

namespace {

constexpr std::uint32_t Row = machine::ScreenWidth;

// The overlay run starts at the picture's pixel (50, 200 - n) and lands at (20, 0): the
// picture stands 30 columns left of where it was drawn, and its columns 0 to 29 come in at
// the right edge one row higher. The run always ends on the picture's pixel (264, 199).
constexpr std::uint32_t OverlaySourceBase = 64050;
constexpr std::uint32_t OverlayTarget = 20;
constexpr std::uint32_t OverlayShortfall = 105;

// Row 149 of the saved image is cleared: it climbs the Screen as the black edge that wipes
// the scrolled rows away behind it.
constexpr std::uint32_t ClearedRow = 149;
constexpr std::uint32_t ScrollColumn = 30;
// From (30, 0) up to the saved image's pixel (241, 149), which is on the cleared row.
constexpr std::uint32_t ScrollBytes = 47892;

constexpr std::uint32_t WindowWidth = 220;
constexpr std::uint32_t WindowSourceColumn = 25;
constexpr std::uint32_t WindowTargetColumn = 88;
// The WorkBuffer row that stays at the window's lower edge.
constexpr std::uint32_t WindowBottomRow = 148;

constexpr std::uint32_t RollRows = 6;
constexpr std::uint32_t RollStep = RollRows * Row;  // 1920
// Pass 1 shows only the picture's last row; each pass brings six more above it.
constexpr std::uint32_t RollFirstSource = machine::ScreenBytes - Row;  // 63680
constexpr int RollRulePasses = 34;

// The masked copy passes over colour 0: the hand's see-through colour must be that one.
static_assert(runtime::OverlaySeeThrough == 0);

}  // namespace

void overlay_slide_pass(int n) {
    const auto passes = static_cast<std::uint32_t>(n);
    machine::write_masked(OverlayTarget, runtime::work_buffer.data() + OverlaySourceBase - Row * passes,
                           Row * passes - OverlayShortfall);
}

void scroll_out_pass(int n) {
    const auto up = static_cast<std::uint32_t>(n - 1) * Row;
    machine::write_units(ScrollColumn, runtime::work_buffer.data() + up + ScrollColumn, ScrollBytes - up);
}

void window_slide_pass(int n) {
    const auto rows = static_cast<std::uint32_t>(n);
    for (std::uint32_t k = 0; k < rows; ++k) {
        const std::uint32_t source = (WindowBottomRow + 1 - rows + k) * Row + WindowSourceColumn;
        machine::write_block(machine::screen_offset(WindowTargetColumn, k), runtime::work_buffer.data() + source,
                              WindowWidth);
    }
}

void roll_in_pass(int k) {
    if (k > RollRulePasses) {
        // Carried on, the rule would start 1600 bytes before the picture; the last pass shows
        // the whole picture instead, its top row included.
        machine::write_units(0, runtime::work_buffer.data(), machine::ScreenBytes);
        return;
    }
    const auto step = static_cast<std::uint32_t>(k - 1) * RollStep;
    machine::write_units(0, runtime::work_buffer.data() + RollFirstSource - step, Row + step);
}

void run_overlay_slide() {
    for (int n = 1; n <= OverlaySlidePasses; ++n) overlay_slide_pass(n);

    machine::read_units(0, runtime::work_buffer.data(), machine::ScreenBytes);
    std::fill_n(runtime::work_buffer.begin() + ClearedRow * Row, Row, std::uint8_t{0});
    for (int n = 1; n <= ScrollOutPasses; ++n) scroll_out_pass(n);
    machine::trace("run_overlay_slide");
}

void slide_window_down() {
    for (int n = 1; n <= WindowSlidePasses; ++n) window_slide_pass(n);
    machine::trace("slide_window_down");
}

void roll_in_picture() {
    runtime::load_raw_to_buffer("lab.pic");
    for (int k = 1; k <= RollInPasses; ++k) roll_in_pass(k);
    machine::trace("roll_in_picture");
}

}  // namespace chapter2
