// Pictures read back from RLP and PIC files, and shown in their palettes.
#include "tools/art/preview.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include "machine/display.h"
#include "runtime/rlp.h"
#include "tools/formats/picture_files.h"

namespace tools {

namespace {

using runtime::PaletteBlockBytes;
using runtime::RlpLeadingBytes;
using runtime::RlpStreamOffset;
// Reads the demo's two picture formats into palette indices and turns them into packed RGB for
// previews. The extension alone decides the format: .rlp goes through the demo's decoder, and
// anything else is taken as raw PIC rows. preview_picture loads the picture, settles which palette
// applies, widens it to 8 bits and looks up each pixel. An RLP load resets and overwrites the
// machine's shared display window, so no caller can keep a picture there across it. Failures
// return false with a reason in why.
constexpr int Width = ScreenWidth;
constexpr int FullHeight = ScreenHeight;
constexpr std::size_t ScreenPixels = machine::ScreenBytes;

bool is_rlp(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Going through unsigned char matters: std::tolower is undefined for a negative char, which a
    // non-ASCII extension could give.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".rlp";
}

// Does no bounds check: the caller must first make sure that the file reaches to the end of the
// block that starts at block_at.
void copy_palette(const std::vector<std::uint8_t>& bytes, std::size_t block_at, Palette6& out) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(block_at + runtime::PaletteLead), out.size(), out.begin());
}

}  // namespace

bool load_picture(const std::string& path, LoadedPicture& out, std::string& why, int height) {
    std::vector<std::uint8_t> bytes;
    if (!read_file(path, bytes)) {
        why = "cannot read " + path;
        return false;
    }
    // Clears what an earlier load left, such as has_palette, but only once the file has been read;
    // an unreadable path leaves out as it was.
    out = LoadedPicture{};
    if (is_rlp(path)) {
        if (bytes.size() < RlpStreamOffset) {
            why = path + " is shorter than its palette block";
            return false;
        }
        copy_palette(bytes, RlpLeadingBytes, out.palette);
        out.has_palette = true;
        const std::size_t staged = std::min<std::size_t>(bytes.size() - RlpStreamOffset, runtime::RlpStagedMax);
        // the demo's own decoder, so that what we see is what the programs show
        machine::reset_display();
        const runtime::RlpDecode result =
            runtime::decode_rlp(std::span<const std::uint8_t>(bytes.data() + RlpStreamOffset, staged));
        if (result.result != runtime::RlpResult::Complete) {
            why = path + ": packed stream is corrupt after " + std::to_string(result.pixels_written) + " pixels";
            return false;
        }
        const auto& window = machine::window_view();
        // Asking an RLP for too many rows gives the full screen, while the PIC branch below
        // refuses a height that the file cannot fill.
        out.height = height > 0 ? std::min(height, FullHeight) : FullHeight;
        out.pixels.assign(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(out.height) * Width);
        return true;
    }
    // PIC: rows of raw pixels, then perhaps a palette block
    const int rows_held = static_cast<int>(std::min(bytes.size(), ScreenPixels) / Width);
    // Only whole rows count: at 320 pixels a row, a file of 32,100 bytes holds 100 rows and its
    // last 100 bytes are ignored.
    out.height = height > 0 ? height : rows_held;
    if (out.height > rows_held || out.height == 0) {
        why = path + " holds " + std::to_string(rows_held) + " rows";
        return false;
    }
    out.pixels.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(out.height) * Width);
    // The block sits after a full screen of pixels, so a PIC with fewer rows cannot carry one. It
    // is found there even when height asked for fewer rows.
    if (bytes.size() >= ScreenPixels + PaletteBlockBytes) {
        copy_palette(bytes, ScreenPixels, out.palette);
        out.has_palette = true;
    }
    return true;
}

bool load_palette(const std::string& path, Palette6& out, std::string& why) {
    std::vector<std::uint8_t> bytes;
    if (!read_file(path, bytes)) {
        why = "cannot read " + path;
        return false;
    }
    if (is_rlp(path)) {
        if (bytes.size() < RlpStreamOffset) {
            why = path + " is shorter than its palette block";
            return false;
        }
        copy_palette(bytes, RlpLeadingBytes, out);
        return true;
    }
    if (bytes.size() < ScreenPixels + PaletteBlockBytes) {
        why = path + " carries no palette block";
        return false;
    }
    copy_palette(bytes, ScreenPixels, out);
    return true;
}

std::array<std::uint8_t, 768> palette_to_8bit(const Palette6& palette) {
    std::array<std::uint8_t, 768> out{};
    // The mask keeps the value in the 6-bit range whatever the file's byte holds.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = machine::rgb6_to_8(static_cast<std::uint8_t>(palette[i] & machine::Rgb6Max));
    return out;
}

bool preview_picture(const std::string& path, const std::string& palette_from, machine::RgbImage& out,
                     std::string& why, int height) {
    LoadedPicture picture;
    if (!load_picture(path, picture, why, height)) return false;
    Palette6 palette = picture.palette;
    // A given palette_from wins even over a palette that the picture carries itself.
    if (!palette_from.empty()) {
        if (!load_palette(palette_from, palette, why)) return false;
    } else if (!picture.has_palette) {
        why = path + " carries no palette block: give one with --palette";
        return false;
    }
    const auto rgb = palette_to_8bit(palette);
    out.width = picture.width;
    out.height = picture.height;
    out.pixels.resize(picture.pixels.size());
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        // Three bytes per entry: index 5 reads bytes 15, 16 and 17, and 255, 128, 0 there become
        // 0xFF8000. Index 255 ends at byte 767, the last one.
        const std::size_t at = static_cast<std::size_t>(picture.pixels[i]) * 3;
        out.pixels[i] = (static_cast<std::uint32_t>(rgb[at]) << 16) | (static_cast<std::uint32_t>(rgb[at + 1]) << 8) | rgb[at + 2];
    }
    return true;
}

machine::RgbImage preview_picture(const std::string& path, const std::string& palette_from) {
    machine::RgbImage image;
    std::string why;
    if (!preview_picture(path, palette_from, image, why)) return {};
    return image;
}

}  // namespace tools
