// Writers for the demo's picture files: RLP (palette block + packed stream) and PIC (raw).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

// Packs 64000 pixels with all four code kinds (long and short literal runs, long and
// short fills) and the end code. The result decodes to exactly the given pixels.
std::vector<std::uint8_t> encode_rlp_stream(std::span<const std::uint8_t> pixels);
// Packs the pixels so that the stream, read as pixels itself, shows the picture: one long
// literal carries them as they are, broken only by the fewest and shortest fills that bring
// the stream within limit bytes, so every pixel lies within a few bytes of its own offset.
// Empty when the picture has too few equal neighbours for that (a limit below the pixels'
// count less what its runs can save); why then gives the figures.
std::vector<std::uint8_t> encode_rlp_ghost_stream(std::span<const std::uint8_t> pixels, std::size_t limit,
                                                  std::string& why);

enum class RlpPacking : std::uint8_t {
    Shortest,  // the fewest bytes
    Ghost,     // the stream looks like the picture, within the programs' staging limit
};

// A whole RLP file: 2 leading bytes, the 771-byte palette block (lead 0,0,0), the stream.
// Ghost packing that cannot fit falls back to the shortest, with why saying so.
std::vector<std::uint8_t> make_rlp_file(std::span<const std::uint8_t> pixels,
                                        const std::array<std::uint8_t, 768>& palette6,
                                        RlpPacking packing = RlpPacking::Shortest);
std::vector<std::uint8_t> make_rlp_file(std::span<const std::uint8_t> pixels,
                                        const std::array<std::uint8_t, 768>& palette6, RlpPacking packing,
                                        std::string& why);
// A PIC file: the pixels, then optionally the 771-byte palette block.
std::vector<std::uint8_t> make_pic_file(std::span<const std::uint8_t> pixels,
                                        const std::array<std::uint8_t, 768>* palette6);

// Whether the programs can read the whole packed stream of an RLP file: they stage no more
// than a WorkBuffer's worth of it.
bool rlp_stream_fits(std::span<const std::uint8_t> rlp_file);

bool write_file(const std::string& path, std::span<const std::uint8_t> bytes);
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes);

}  // namespace tools
