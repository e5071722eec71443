// Shared set-up of chapter one's scene tests: a known display, buffers and music.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "runtime/palette.h"
#include "runtime/random.h"
#include "tests/support/display_access.h"
#include "tests/support/scripted_music.h"

namespace chapter1_test {

constexpr std::uint8_t PatternEndRow = 61;

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset_clock();
        machine::reset_display();
        runtime::reset_palettes_and_buffer();
        runtime::drops_random = {};
        runtime::star_random = {};
        play_rows([](std::uint64_t) { return PatternEndRow; });
    }
    void TearDown() override {
        test_support::clear_scripted_music();
        machine::set_data_directory("");
    }

    // The music's row as a function of the virtual time since the call.
    void play_rows(std::function<std::uint8_t(std::uint64_t elapsed_ps)> row) {
        const std::uint64_t start = machine::now_ps();
        test_support::set_scripted_music([row, start](std::uint64_t now) -> std::uint16_t { return row(now - start); });
    }

    // Row `first` for the given virtual time, then the end of the pattern.
    void play_row_then_end(std::uint8_t first, std::uint64_t for_ps) {
        play_rows([first, for_ps](std::uint64_t t) { return t < for_ps ? first : PatternEndRow; });
    }

    static std::array<std::uint8_t, machine::WindowBytes>& window() { return test_support::window_for_tests(); }
};

}  // namespace chapter1_test
