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
// A whole RLP file: 2 leading bytes, the 771-byte palette block (lead 0,0,0), the stream.
std::vector<std::uint8_t> make_rlp_file(std::span<const std::uint8_t> pixels,
                                        const std::array<std::uint8_t, 768>& palette6);
// A PIC file: the pixels, then optionally the 771-byte palette block.
std::vector<std::uint8_t> make_pic_file(std::span<const std::uint8_t> pixels,
                                        const std::array<std::uint8_t, 768>* palette6);

// Whether the programs can read the whole packed stream of an RLP file: they stage no more
// than a WorkBuffer's worth of it.
bool rlp_stream_fits(std::span<const std::uint8_t> rlp_file);

bool write_file(const std::string& path, std::span<const std::uint8_t> bytes);
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes);

}  // namespace tools
