// Shared set-up of chapter two's scene tests: a clean machine, a data folder of small
// fixture files, and helpers to look at the Screen by rows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "machine/display.h"
#include "runtime/palette.h"
#include "tests/runtime/fixture.h"
#include "tests/support/display_access.h"

namespace chapter2_test {

constexpr std::uint32_t Row = machine::ScreenWidth;
using Window = std::array<std::uint8_t, machine::WindowBytes>;

class SceneTest : public runtime_test::DataFolderTest {
protected:
    static Window& window() { return test_support::window_for_tests(); }
    static std::uint8_t& screen(std::uint32_t x, std::uint32_t y) { return window()[y * Row + x]; }
    static std::uint8_t& buffer(std::uint32_t x, std::uint32_t y) { return runtime::work_buffer[y * Row + x]; }

    // Every pixel different from its neighbours and none of them 0, so that a byte that
    // lands one place off, or not at all, shows.
    static std::uint8_t pattern(std::uint32_t i, std::uint32_t seed) {
        return static_cast<std::uint8_t>((i * 7 + i / Row * 13 + seed) % 251 + 1);
    }
    static void fill_screen(std::uint32_t seed) {
        for (std::uint32_t i = 0; i < machine::ScreenBytes; ++i) window()[i] = pattern(i, seed);
    }
    static void fill_buffer(std::uint32_t seed) {
        for (std::uint32_t i = 0; i < runtime::WorkBufferBytes; ++i) runtime::work_buffer[i] = pattern(i, seed);
    }
    static std::vector<std::uint8_t> picture(std::uint32_t seed, std::uint32_t bytes = machine::ScreenBytes) {
        std::vector<std::uint8_t> p(bytes);
        for (std::uint32_t i = 0; i < bytes; ++i) p[i] = pattern(i, seed);
        return p;
    }
    // The RLP file of a picture in one colour: a palette block and a single long fill.
    static std::vector<std::uint8_t> plain_rlp(std::uint8_t colour) {
        std::vector<std::uint8_t> f(2 + 771, 0);
        for (std::size_t i = 5; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i % 64);
        const std::uint8_t stream[] = {0x01, colour, 0x00, 0xFA, 0x04};  // 64000 times, then the end
        f.insert(f.end(), std::begin(stream), std::end(stream));
        return f;
    }
};

}  // namespace chapter2_test
