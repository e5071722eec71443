// The TXP screen: a raw image of the 80x25 colour text screen, character then attribute per cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tools {

constexpr int TxpColumns = 80;
constexpr int TxpRows = 25;
constexpr std::size_t TxpBytes = TxpColumns * TxpRows * 2;  // 4000

using TextScreenImage = std::array<std::uint8_t, TxpBytes>;

constexpr std::uint8_t BlankCharacter = ' ';
// Light grey on black: what the BIOS mode set leaves in every cell.
constexpr std::uint8_t DefaultTextAttribute = 0x07;

constexpr std::size_t cell_offset(int row, int column) {
    return static_cast<std::size_t>(row * TxpColumns + column) * 2;
}

// Every cell a space in the default attribute, as after a mode set.
TextScreenImage blank_text_screen();
// The character bytes of one row.
std::string txp_row(const TextScreenImage& image, int row);

// Reads a TXP file over a blank screen as the chapter does: its first 4000 bytes, a shorter
// file filling only the cells it covers. False and why when it cannot be read.
bool read_txp_file(const std::string& path, TextScreenImage& image, std::string& why);
bool write_txp_file(const std::string& path, const TextScreenImage& image);

}  // namespace tools
