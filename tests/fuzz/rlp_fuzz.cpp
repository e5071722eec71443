// RLP pictures: the decoder on the raw input, then the loader on the input as a file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/display.h"
#include "runtime/palette.h"
#include "runtime/rlp.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    machine::reset_display();
    const runtime::RlpDecode d = runtime::decode_rlp(std::span<const std::uint8_t>(data, size));
    // The decoder's account of itself must stay within what it was given and the Screen.
    if (d.bytes_read > size || d.pixels_written > 64000) std::abort();
    fuzz::put_file("pic.rlp", data, size);
    runtime::reset_palettes_and_buffer();
    runtime::show_rlp_picture("pic.rlp");
    return 0;
}
