// demotool's picture commands: RLP and PIC in and out of palette PNGs, and previews.
#include <iostream>
#include <memory>
#include <string>

#include "host/png.h"
#include "machine/dac.h"
#include "runtime/rlp.h"
#include "tools/art/preview.h"
#include "tools/demotool/commands.h"
#include "tools/formats/picture_files.h"

namespace tools {

namespace {

// Registers the rlp, pic and preview subcommands and carries them out. Parsing fills one shared
// argument block; the chosen subcommand's callback hands its values to a worker function, which
// loads the input, checks or converts it and writes the output last. A worker that fails prints
// one message through fail and returns false, which the callback turns into exit code 1; success
// gives 0.
constexpr int Width = ScreenWidth;
constexpr int Height = ScreenHeight;

// The result is false in every case, so a caller can report and leave in one step with "return
// fail(...)".
bool fail(const std::string& why) {
    std::cerr << "demotool: " << why << "\n";
    return false;
}

// Rounding to 6 bits merges neighbouring 8-bit levels, so a PNG taken to RLP or PIC and back need
// not keep its exact colours.
Palette6 palette_from_8bit(const std::array<std::uint8_t, 768>& palette8) {
    Palette6 out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = machine::rgb8_to_6(palette8[i]);
    return out;
}

// The PNG writer gets a bare pointer, so picture.pixels must hold width * height indices. The
// palette comes separately because pic_decode may replace the picture's own.
bool write_indexed(const std::string& path, const LoadedPicture& picture, const Palette6& palette) {
    if (!host::write_png_indexed(path, picture.width, picture.height, picture.pixels.data(), palette_to_8bit(palette)))
        return fail("cannot write " + path);
    return true;
}

bool read_screen_png(const std::string& path, host::IndexedPng& png, int height) {
    std::string why;
    if (!host::read_png_indexed(path, png, why)) return fail(why);
    // The size must match exactly, as nothing here crops or pads. Only the height varies, for
    // strips: a 320x100 PNG passes with height 100 and is refused with 200.
    if (png.width != Width || png.height != height)
        return fail(path + " is " + std::to_string(png.width) + "x" + std::to_string(png.height) + ", not " +
                    std::to_string(Width) + "x" + std::to_string(height));
    return true;
}

bool rlp_decode(const std::string& in, const std::string& out) {
    LoadedPicture picture;
    std::string why;
    if (!load_picture(in, picture, why)) return fail(why);
    return write_indexed(out, picture, picture.palette);
}

bool rlp_encode(const std::string& in, const std::string& out) {
    host::IndexedPng png;
    if (!read_screen_png(in, png, Height)) return false;
    const std::vector<std::uint8_t> file = make_rlp_file(png.indices, palette_from_8bit(png.palette8));
    // This check stands before write_file, so a picture that packs too large leaves the output
    // path untouched. The size reported leaves out the bytes ahead of RlpStreamOffset.
    if (!rlp_stream_fits(file))
        return fail(in + " packs to " + std::to_string(file.size() - runtime::RlpStreamOffset) +
                    " bytes; the programs read at most " + std::to_string(runtime::RlpStagedMax) +
                    " (fewer colours or larger flat areas help)");
    if (!write_file(out, file)) return fail("cannot write " + out);
    return true;
}

bool pic_decode(const std::string& in, const std::string& out, const std::string& palette_from, int height) {
    LoadedPicture picture;
    std::string why;
    if (!load_picture(in, picture, why, height)) return fail(why);
    Palette6 palette = picture.palette;
    // A palette named by the user wins over the picture's own block, and failing to load it is an
    // error even when the picture has one.
    if (!palette_from.empty()) {
        if (!load_palette(palette_from, palette, why)) return fail(why);
    } else if (!picture.has_palette) {
        return fail(in + " carries no palette block: give one with --palette");
    }
    return write_indexed(out, picture, palette);
}

bool pic_encode(const std::string& in, const std::string& out, bool with_palette, int height) {
    host::IndexedPng png;
    if (!read_screen_png(in, png, height)) return false;
    const Palette6 palette = palette_from_8bit(png.palette8);
    if (with_palette && height != Height) return fail("a palette block follows a full picture of 200 rows only");
    // A null palette asks for a file without the block; the pointer to the local palette is needed
    // only during this call.
    if (!write_file(out, make_pic_file(png.indices, with_palette ? &palette : nullptr))) return fail("cannot write " + out);
    return true;
}

bool preview(const std::string& in, const std::string& out, const std::string& palette_from, int height, int scale,
             bool four_three) {
    machine::RgbImage image;
    std::string why;
    if (!preview_picture(in, palette_from, image, why, height)) return fail(why);
    // nearest-neighbour enlargement; 4:3 makes each pixel 1.2 times taller, as the screen does
    const int w = image.width * scale;
    // Multiplying before dividing keeps the fraction until the end: 200 rows at scale 1 give 240,
    // while 6 / 5 worked out first would be 1 and change nothing.
    const int h = four_three ? image.height * scale * 6 / 5 : image.height * scale;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The inverse of the height formula. At scale 1, output rows 0 to 5 read source rows
            // 0, 0, 1, 2, 3, 4, so one row in five is doubled; the last of 240 rows reads 1195 / 6
            // = 199, still inside the picture.
            const int sy = four_three ? y * 5 / (6 * scale) : y / scale;
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(sy * image.width + x / scale)];
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
            // The casts keep the low byte after each shift: 0x123456 is stored as 0x12, 0x34,
            // 0x56.
            rgb[at] = static_cast<std::uint8_t>(p >> 16);
            rgb[at + 1] = static_cast<std::uint8_t>(p >> 8);
            rgb[at + 2] = static_cast<std::uint8_t>(p);
        }
    if (!host::write_png_rgb(out, w, h, rgb.data())) return fail("cannot write " + out);
    return true;
}

}  // namespace

// What the picture commands were given; the callbacks own it, as long as the app lives.
struct PictureArgs {
    std::string in, out, palette;
    // 0 means the option was not given. The range checks start at 1, so it cannot be typed by
    // hand.
    int height = 0;
    int scale = 1;
    bool four_three = false;
    bool with_palette = false;
};

void add_picture_commands(CLI::App& app, int& exit_code) {
    // The options keep references into this block after the function returns. Each callback holds
    // a copy of the shared pointer, which keeps those references valid; exit_code is held by
    // reference too and must outlive the parse.
    const auto args = std::make_shared<PictureArgs>();
    PictureArgs& a = *args;
    // Positional arguments are filled in the order they are added, so IN has to come before OUT.
    auto files = [&a](CLI::App* command, const char* in_help, const char* out_help) {
        command->add_option("IN", a.in, in_help)->required();
        command->add_option("OUT", a.out, out_help)->required();
    };

    auto* rlp = app.add_subcommand("rlp", "RLP pictures: palette block and packed stream");
    // Naming rlp without decode or encode is thus a parse error instead of a run that does
    // nothing.
    rlp->require_subcommand(1);
    auto* rlp_dec = rlp->add_subcommand("decode", "RLP to a 320x200 palette PNG, through the programs' decoder");
    files(rlp_dec, "the RLP file", "the PNG to write");
    rlp_dec->callback([args, &exit_code] { exit_code = rlp_decode(args->in, args->out) ? 0 : 1; });
    auto* rlp_enc = rlp->add_subcommand("encode", "a 320x200 palette PNG to RLP (levels rounded to 6 bits)");
    files(rlp_enc, "the palette PNG", "the RLP file to write");
    rlp_enc->callback([args, &exit_code] { exit_code = rlp_encode(args->in, args->out) ? 0 : 1; });

    auto* pic = app.add_subcommand("pic", "PIC pictures: raw rows, perhaps a palette block");
    pic->require_subcommand(1);
    auto* pic_dec = pic->add_subcommand("decode", "PIC to a palette PNG");
    files(pic_dec, "the PIC file", "the PNG to write");
    pic_dec->add_option("--palette", a.palette, "take the colours from this RLP, or PIC with a palette block");
    pic_dec->add_option("--height", a.height, "rows to take (a strip); all the file holds by default")
        ->check(CLI::Range(1, Height));
    pic_dec->callback([args, &exit_code] {
        exit_code = pic_decode(args->in, args->out, args->palette, args->height) ? 0 : 1;
    });
    auto* pic_enc = pic->add_subcommand("encode", "a 320-wide palette PNG to PIC");
    files(pic_enc, "the palette PNG", "the PIC file to write");
    pic_enc->add_flag("--palette-block", a.with_palette, "append the 771-byte palette block");
    pic_enc->add_option("--height", a.height, "rows of the PNG (a strip); 200 by default")->check(CLI::Range(1, Height));
    pic_enc->callback([args, &exit_code] {
        // Encoding compares the PNG with an exact height, so the "not given" 0 becomes a full
        // screen here; pic decode and preview pass the 0 on to their loaders.
        exit_code = pic_encode(args->in, args->out, args->with_palette, args->height > 0 ? args->height : Height) ? 0 : 1;
    });

    auto* show = app.add_subcommand("preview", "any RLP or PIC picture as an RGB PNG in its palette");
    show->add_option("FILE", a.in, "the RLP or PIC file")->required();
    show->add_option("OUT", a.out, "the PNG to write")->required();
    show->add_option("--palette", a.palette, "colours from this RLP or PIC (needed for a PIC without its own)");
    show->add_option("--height", a.height, "rows to take of a PIC strip")->check(CLI::Range(1, Height));
    // The lower bound also keeps preview from dividing by zero; the upper one holds a full 4:3
    // screen to 2560x1920.
    show->add_option("--scale", a.scale, "whole-number enlargement")->check(CLI::Range(1, 8));
    show->add_flag("--four-three", a.four_three, "pixels 1.2 times taller, as the screen shows them");
    show->callback([args, &exit_code] {
        exit_code = preview(args->in, args->out, args->palette, args->height, args->scale, args->four_three) ? 0 : 1;
    });
}

}  // namespace tools
