// Raw pictures and text screens: the PIC and TXP readers on the input as a file, the text
// screen back and forth through its source, and the input itself read as a source.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/asset.h"
#include "runtime/palette.h"
#include "scratch.h"
#include "tools/art/preview.h"
#include "tools/formats/txp_file.h"
#include "tools/screens/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    const std::string pic = fuzz::put_file("raw.pic", data, size);
    tools::LoadedPicture picture;
    tools::load_picture(pic, picture, why);
    runtime::load_raw_to_buffer("raw.pic");

    const std::string txp = fuzz::put_file("screen.txp", data, size);
    tools::TextScreenImage image{};
    if (tools::read_txp_file(txp, image, why)) {
        tools::TextScreenImage again{};
        // Character 0 has no place in a source; every other screen comes back byte for byte.
        bool has_zero = false;
        for (std::size_t cell = 0; cell < tools::TxpBytes; cell += 2) has_zero |= image[cell] == 0;
        const bool compiled = tools::compile_screen_source(tools::decompile_screen(image), again, why);
        if (!has_zero && (!compiled || again != image)) std::abort();
    }

    tools::TextScreenImage from_source{};
    tools::compile_screen_source(std::string(reinterpret_cast<const char*>(data), size), from_source, why);
    return 0;
}
