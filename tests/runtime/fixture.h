// A clean machine for each runtime test: display, buffers, clock and a scripted music.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/display.h"
#include "platform/machine.h"
#include "platform/testing.h"
#include "runtime/palette.h"

namespace runtime_test {

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_machine_profile(platform::MachineProfile{}, 1.0);
        platform::reset_clock();
        platform::reset_display();
        runtime::reset_palettes_and_buffer();
        platform::set_scripted_music([](std::uint64_t) -> std::uint16_t { return 0; });
    }
    void TearDown() override { platform::clear_scripted_music(); }

    static void script_music(std::function<std::uint16_t(std::uint64_t)> f) {
        platform::set_scripted_music(std::move(f));
    }
};

}  // namespace runtime_test
