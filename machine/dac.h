// The colour table (DAC): 256 entries of 6-bit red, green and blue, and its two ports.
#pragma once

#include <array>
#include <cstdint>

#include "machine/clock.h"

namespace machine {

constexpr std::uint32_t PaletteBytes = 768;
// The DAC keeps six bits of each level written to it.
constexpr std::uint8_t Rgb6Max = 63;
constexpr std::uint8_t Rgb8Max = 255;

// 6-bit colour-table level to 8 bits, rounded, so that 63 is full brightness.
constexpr std::uint8_t rgb6_to_8(std::uint8_t level) {
    return static_cast<std::uint8_t>((level * Rgb8Max + Rgb6Max / 2) / Rgb6Max);
}
// 8-bit level to the nearest 6-bit one: how a picture drawn in 8 bits goes to the DAC.
constexpr std::uint8_t rgb8_to_6(std::uint8_t level) {
    return static_cast<std::uint8_t>((level * Rgb6Max + Rgb8Max / 2) / Rgb8Max);
}

// The sixteen colours of the text attributes, as red, green, blue levels: the CGA set, with
// colour 6 a brown rather than a dark yellow. The BIOS loads them as the first sixteen
// entries of the colour table in both modes.
constexpr std::uint32_t TextColourCount = 16;
constexpr std::uint8_t TextColourLevels[TextColourCount][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

namespace detail {
// The colour table: 256 entries of red, green, blue 6-bit levels.
inline std::array<std::uint8_t, PaletteBytes> dac{};
inline std::uint16_t dac_write_index = 0;
}  // namespace detail

// Port 0x3C8: where the next level written goes.
void dac_select(std::uint8_t index);
// Port 0x3C9: one 6-bit level (the top two bits are dropped as the DAC does).
void dac_write(std::uint8_t level);
// The levels written to port 0x3C9 in turn, as the loop of dac_write calls, with the same sync
// points seeing the same colour table; the writes between two sync points only add up their
// cost, charged once.
void dac_write_run(const std::uint8_t* levels, std::uint32_t count);

// Uncharged, for presentation, capture, traces and tests.
inline const std::array<std::uint8_t, PaletteBytes>& dac_view() { return detail::dac; }

// The BIOS default colours of mode 13h and of text mode.
const std::array<std::uint8_t, PaletteBytes>& default_graphics_palette();
const std::array<std::uint8_t, PaletteBytes>& default_text_palette();

}  // namespace machine
