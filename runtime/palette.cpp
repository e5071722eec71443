// Clearing the screen, loading the colour table, the fades and the busy-wait pacing.
#include "runtime/palette.h"

#include "platform/display.h"
#include "platform/machine.h"
#include "platform/trace.h"

namespace runtime {

WorkBuffer work_buffer{};
PaletteBuffer target_palette{};
PaletteBuffer current_palette{};

void set_mode(platform::VideoMode mode) {
    platform::set_video_mode(mode);
    platform::trace("set_mode", static_cast<long>(mode));
}

void clear_screen() {
    platform::fill(0, platform::ScreenBytes, 0);
    platform::trace("clear_screen");
}

void upload_palette(const std::uint8_t* palette768) {
    platform::dac_select(0);
    platform::dac_write_run(palette768, platform::PaletteBytes);
}

void busy_wait(std::uint16_t iterations) { platform::busy_wait(iterations); }

void fade_step_delay() { busy_wait(FadeStepIterations); }

// Each byte of the buffers is looked at once per step, as the loops over 771 bytes do.
static void charge_palette_pass() {
    platform::charge(static_cast<std::uint64_t>(target_palette.size()) * platform::costs().memory_byte);
}

void fade_out() {
    for (int step = 0; step < FadeSteps; ++step) {
        for (auto& level : target_palette)
            if (level != 0) --level;
        charge_palette_pass();
        upload_palette(target_palette.data() + PaletteLead);
        fade_step_delay();
    }
    platform::trace("fade_out");
}

void fade_in() {
    current_palette.fill(0);
    for (int step = 0; step < FadeSteps; ++step) {
        for (std::size_t i = 0; i < current_palette.size(); ++i)
            if (current_palette[i] != target_palette[i]) ++current_palette[i];
        charge_palette_pass();
        upload_palette(current_palette.data() + PaletteLead);
        fade_step_delay();
    }
    platform::trace("fade_in");
}

void reset_palettes_and_buffer() {
    work_buffer.fill(0);
    target_palette.fill(0);
    current_palette.fill(0);
}

}  // namespace runtime
