// The text screen: page 0 of text memory at segment B800 and the hardware cursor.
#pragma once

#include <array>
#include <cstdint>

#include "machine/clock.h"

namespace machine {

constexpr std::uint32_t TextColumns = 80;
constexpr std::uint32_t TextRows = 25;
constexpr std::uint32_t TextBytes = TextColumns * TextRows * 2;  // character and attribute: 4000

struct Cursor {
    std::uint8_t row = 0;
    std::uint8_t column = 0;
};

namespace detail {
inline std::array<std::uint8_t, TextBytes> text{};
inline Cursor cursor{};
}  // namespace detail

std::uint8_t text_peek(std::uint16_t offset);              // offsets past 3999 read 0
void text_poke(std::uint16_t offset, std::uint8_t value);  // and are dropped
// Kept on the screen: a row or column past the last is taken as the last.
void set_cursor(Cursor cursor);
inline Cursor cursor() { return detail::cursor; }

// Uncharged, for presentation, capture, traces and tests.
inline const std::array<std::uint8_t, TextBytes>& text_view() { return detail::text; }

}  // namespace machine
