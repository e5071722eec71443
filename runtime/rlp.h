// RLP pictures: a palette block and a run-length coded stream of the 64000 pixels.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/palette.h"

namespace runtime {

// An RLP file: 2 leading bytes, the palette block, then the packed stream, of which
// show_rlp_picture stages at most a WorkBuffer's worth.
constexpr std::uint32_t RlpLeadingBytes = 2;
constexpr std::uint32_t RlpStreamOffset = RlpLeadingBytes + PaletteBlockBytes;  // 773
constexpr std::uint32_t RlpStagedMax = WorkBufferBytes;

enum class RlpResult : std::uint8_t { Complete, Corrupt };

struct RlpDecode {
    RlpResult result;
    std::uint32_t pixels_written;
    std::uint32_t bytes_read;
};

// Decodes a staged stream onto the Screen from offset 0. Reads stay within the staged
// bytes and writes within the Screen's 64000 bytes: a stream that would leave either, a
// count of 0, or an invalid code byte is Corrupt, with the pixels so far kept.
RlpDecode decode_rlp(std::span<const std::uint8_t> staged);

// Loads the file's palette block into target_palette, stages the stream in the WorkBuffer
// and decodes it onto the Screen; reports a missing or corrupt file over the picture and
// waits for a key.
void show_rlp_picture(const char* name);

extern const char* const FileHandlingMessage;  // "Error in File Handling...\r\n- Press ANY key to Continue!$"
extern const char* const CorruptFileMessage;   // "Packed file is corrupt...\r\n- Press ANY key to Continue!$"

}  // namespace runtime
