// The talking mouth over the portrait: save, draw, restore, paced by bit 1 of the row.
#include "chapter3/mouth.h"

#include "machine/display.h"
#include "machine/trace.h"
#include "runtime/asset.h"
#include "runtime/music.h"
#include "runtime/palette.h"

namespace chapter3 {

namespace {

// Set on rows 2, 3, 6, 7 and so on, clear on 0, 1, 4, 5: the bit changes every second row.
constexpr std::uint8_t RowBit1 = 0x02;

std::uint16_t screen_row(std::uint16_t position, std::uint16_t r) {
    return static_cast<std::uint16_t>(position + r * machine::ScreenWidth);
}

// Rows lie MouthWidth apart here, not ScreenWidth: 19 rows of 29 bytes take 551 bytes from offset
// 32000, well past the strip's 16000.
std::uint8_t* save_row(std::uint16_t r) { return runtime::work_buffer.data() + MouthSaveArea + r * MouthWidth; }

}  // namespace

void save_mouth_background(std::uint16_t position) {
    for (std::uint16_t r = 0; r < MouthHeight; ++r) machine::read_block(screen_row(position, r), save_row(r), MouthWidth);
}

// There is one save area, so this puts back what the latest save took and needs the same position.
void restore_mouth_background(std::uint16_t position) {
    for (std::uint16_t r = 0; r < MouthHeight; ++r) machine::write_block(screen_row(position, r), save_row(r), MouthWidth);
}

// Saves whatever is on the Screen now. A mouth still standing there would be saved as background,
// so the caller restores before drawing the next frame.
void draw_mouth_frame(std::uint16_t frame_origin, std::uint16_t position) {
    save_mouth_background(position);
    for (std::uint16_t r = 0; r < MouthHeight; ++r)
        machine::write_masked(screen_row(position, r), runtime::work_buffer.data() + frame_origin + r * machine::ScreenWidth,
                               MouthWidth);
    // Traces the frame's number: 0 / 29 is 0, 29 / 29 is 1.
    machine::trace("draw_mouth_frame", static_cast<long>(frame_origin / MouthWidth));
}

void wait_row_bit1_set() {
    runtime::wait_music("wait_row_bit1_set", [](std::uint16_t position) { return (runtime::row_of(position) & RowBit1) != 0; });
}

void wait_row_bit1_clear() {
    runtime::wait_music("wait_row_bit1_clear", [](std::uint16_t position) { return (runtime::row_of(position) & RowBit1) == 0; });
}

void run_mouth_animation() {
    runtime::open_asset("mouth.pic");
    runtime::read_asset(runtime::work_buffer.data(), MouthStripBytes);
    runtime::close_raw_asset(runtime::RawFile::Picture);
    for (;;) {
        draw_mouth_frame(MouthFrame0, MouthSpot);
        wait_row_bit1_set();
        restore_mouth_background(MouthSpot);
        draw_mouth_frame(MouthFrame1, MouthSpot);
        wait_row_bit1_clear();
        // Tested once a cycle, on the row on which bit 1 has just cleared: row 52 in a
        // pattern that plays through.
        if (runtime::music_row() > MouthLastRow) break;
        // Comes after the end test, so that leaving the loop keeps frame 1 on the portrait.
        restore_mouth_background(MouthSpot);
    }
    machine::trace("run_mouth_animation");
}

}  // namespace chapter3
