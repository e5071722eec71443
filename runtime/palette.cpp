// Clearing the screen, loading the colour table, the fades and the busy-wait pacing.
#include "runtime/palette.h"

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/trace.h"

namespace runtime {

// The fades change a palette buffer in memory one level at a time, then upload the colours and
// wait after each step. fade_in raises current_palette from zero towards target_palette, while
// fade_out counts target_palette itself down. A fade_in after a fade_out therefore needs
// target_palette filled again first.
WorkBuffer work_buffer{};
PaletteBuffer target_palette{};
PaletteBuffer current_palette{};

void set_mode(machine::VideoMode mode) {
    machine::set_video_mode(mode);
    machine::trace("set_mode", static_cast<long>(mode));
}

void clear_screen() {
    machine::fill(0, machine::ScreenBytes, 0);
    machine::trace("clear_screen");
}

void upload_palette(const std::uint8_t* palette768) {
    machine::dac_select(0);
    machine::dac_write_run(palette768, machine::PaletteBytes);
}

void busy_wait(std::uint16_t iterations) { machine::busy_wait(iterations); }

void fade_step_delay() { busy_wait(FadeStepIterations); }

// Each byte of the buffers is looked at once per step, as the loops over 771 bytes do.
static void charge_palette_pass() {
    machine::charge(static_cast<std::uint64_t>(target_palette.size()) * machine::costs().memory_byte);
}

void fade_out() {
    for (int step = 0; step < FadeSteps; ++step) {
        // The zero test keeps a level from wrapping to 255: 2 goes to 1, then 0, and stays there.
        for (auto& level : target_palette)
            if (level != 0) --level;
        charge_palette_pass();
        upload_palette(target_palette.data() + PaletteLead);
        fade_step_delay();
    }
    machine::trace("fade_out");
}

void fade_in() {
    current_palette.fill(0);
    for (int step = 0; step < FadeSteps; ++step) {
        // Counting up from 0, no level passes its target: a target of 3 gives 1, 2, 3, 3. One
        // above FadeSteps is not reached.
        for (std::size_t i = 0; i < current_palette.size(); ++i)
            if (current_palette[i] != target_palette[i]) ++current_palette[i];
        charge_palette_pass();
        upload_palette(current_palette.data() + PaletteLead);
        fade_step_delay();
    }
    machine::trace("fade_in");
}

// Nothing is uploaded here, so the display keeps its colours.
void reset_palettes_and_buffer() {
    work_buffer.fill(0);
    target_palette.fill(0);
    current_palette.fill(0);
}

}  // namespace runtime
