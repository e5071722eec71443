// Reading and writing TXP screens.
#include "tools/formats/txp_file.h"

#include <algorithm>
#include <vector>

#include "tools/formats/picture_files.h"

namespace tools {

// Screens are flat arrays of character and attribute pairs; a load lays the file's bytes over a
// blank screen, and a save writes the whole array.
TextScreenImage blank_text_screen() {
    TextScreenImage image{};
    for (std::size_t i = 0; i < image.size(); i += 2) {
        image[i] = BlankCharacter;
        image[i + 1] = DefaultTextAttribute;
    }
    return image;
}

std::string txp_row(const TextScreenImage& image, int row) {
    std::string out;
    // The row must be 0 to 24, as nothing checks it; row 1 starts at byte 160.
    for (int column = 0; column < TxpColumns; ++column) out.push_back(static_cast<char>(image[cell_offset(row, column)]));
    return out;
}

bool read_txp_file(const std::string& path, TextScreenImage& image, std::string& why) {
    std::vector<std::uint8_t> bytes;
    // A failed read returns before image is touched.
    if (!read_file(path, bytes)) {
        why = "cannot read " + path;
        return false;
    }
    image = blank_text_screen();
    // Bytes past 4000 are dropped; a 101-byte file sets 50 cells and the character of the next,
    // which keeps attribute 07h.
    std::copy_n(bytes.begin(), std::min(bytes.size(), TxpBytes), image.begin());
    return true;
}

bool write_txp_file(const std::string& path, const TextScreenImage& image) { return write_file(path, image); }

}  // namespace tools
