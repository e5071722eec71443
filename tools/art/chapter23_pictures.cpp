// The data builder's part for the pictures of chapters two and three.
#include "tools/art/chapter23_pictures.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/art/chapter23_canvas.h"
#include "tools/databuild/builders.h"
#include "tools/formats/picture_files.h"

namespace tools {

namespace chapter23 {

namespace {

// A touch of ordered dither softens the steps of the ramps. More would look smoother
// still, but a dithered pixel rarely repeats its neighbour, and the packed stream of an RLP
// picture must stay within the 64000 bytes that the loader stages.
constexpr double ChapterTwoDither = 0.15;
// The portrait's own palette sits closer to its colours and needs less.
constexpr double PortraitDither = 0.1;

constexpr std::size_t ScreenBytes = platform::ScreenBytes;
constexpr int RowBytes = ScreenWidth;
// "mad.pic" is read as 256 bytes that flash up at (64, 133), then the 67 rows that show.
constexpr int StripFirstRow = 133;
constexpr int StripRows = 67;
constexpr int StripLeadBytes = 256;
constexpr int StripLeadColumn = 64;

}  // namespace

IndexedPicture fix_colours(const Drawn& drawn, const Palette6& palette, bool black_is_reserved) {
    QuantiseOptions options;
    options.dither = ChapterTwoDither;
    for (int i = 0; i < GlowCount; ++i) options.reserved.push_back(GlowFirst + i);
    if (black_is_reserved) options.reserved.push_back(BlackIndex);
    IndexedPicture picture = map_to_palette(drawn.image.to_picture(), palette, options);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        if (drawn.fixed_index[i] != Drawn::FreeIndex) picture.pixels[i] = static_cast<std::uint8_t>(drawn.fixed_index[i]);
    return picture;
}

Portrait make_portrait() {
    const RgbPicture rest = draw_ulve(MouthState::Rest).image.to_picture();
    const RgbPicture shut = draw_ulve(MouthState::Shut).image.to_picture();
    const RgbPicture open = draw_ulve(MouthState::Open).image.to_picture();

    // The palette is chosen for the portrait together with both mouths, laid under it as
    // extra rows, so the inside of the open mouth has colours of its own.
    RgbPicture all;
    all.width = RowBytes;
    all.height = ScreenHeight + MouthHeight;
    all.rgb = rest.rgb;
    all.rgb.resize(static_cast<std::size_t>(all.width) * static_cast<std::size_t>(all.height) * 3, 0);
    for (int frame = 0; frame < 2; ++frame) {
        const RgbPicture& src = frame == 0 ? shut : open;
        for (int y = 0; y < MouthHeight; ++y)
            for (int x = 0; x < MouthWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    all.rgb[(static_cast<std::size_t>(ScreenHeight + y) * RowBytes + static_cast<std::size_t>(frame * MouthWidth + x)) * 3 +
                            static_cast<std::size_t>(c)] =
                        src.rgb[(static_cast<std::size_t>(MouthTop + y) * RowBytes + static_cast<std::size_t>(MouthLeft + x)) * 3 +
                                static_cast<std::size_t>(c)];
    }
    // Colour 0 stays black and out of the picture: it is the mouth frames' see-through.
    QuantiseOptions options;
    options.dither = PortraitDither;
    options.reserved = {BlackIndex};
    const IndexedPicture chosen = quantise(all, options);

    Portrait out;
    out.picture.palette = chosen.palette;
    out.picture.pixels.assign(chosen.pixels.begin(), chosen.pixels.begin() + static_cast<std::ptrdiff_t>(ScreenBytes));
    // The mouths are matched against the same entries; where a mouth pixel comes out as the
    // portrait's own it is left see-through.
    std::array<bool, 256> used{};
    for (std::uint8_t p : chosen.pixels) used[p] = true;
    QuantiseOptions frame_options;
    frame_options.dither = PortraitDither;
    for (int i = 0; i < 256; ++i)
        if (!used[static_cast<std::size_t>(i)] || i == BlackIndex) frame_options.reserved.push_back(i);
    out.mouth_strip.assign(ScreenBytes, BlackIndex);
    for (int frame = 0; frame < 2; ++frame) {
        const IndexedPicture mapped = map_to_palette(frame == 0 ? shut : open, chosen.palette, frame_options);
        for (int y = 0; y < MouthHeight; ++y)
            for (int x = 0; x < MouthWidth; ++x) {
                const std::size_t at = static_cast<std::size_t>(MouthTop + y) * RowBytes + static_cast<std::size_t>(MouthLeft + x);
                if (mapped.pixels[at] != out.picture.pixels[at])
                    out.mouth_strip[static_cast<std::size_t>(y) * RowBytes + static_cast<std::size_t>(frame * MouthWidth + x)] =
                        mapped.pixels[at];
            }
    }
    return out;
}

Chapter2Pictures make_chapter_two() {
    const Palette6 palette = chapter_two_palette();
    Chapter2Pictures out;
    out.palette = palette;
    out.sinist = fix_colours(draw_sinist(SinistState::Calm), palette, false).pixels;
    out.sinist2 = fix_colours(draw_sinist(SinistState::Storm), palette, false).pixels;
    out.kez = fix_colours(draw_kez(), palette, true).pixels;
    out.sinmad = fix_colours(draw_sinmad(), palette, false).pixels;
    out.lab = fix_colours(draw_lab(), palette, false).pixels;
    const std::vector<std::uint8_t> mad = fix_colours(draw_mad(), palette, false).pixels;
    const auto strip = mad.begin() + StripFirstRow * RowBytes;
    // the bytes that flash up first are the ones the strip puts in the same place
    out.mad.assign(strip + StripLeadColumn, strip + StripLeadColumn + StripLeadBytes);
    out.mad.insert(out.mad.end(), strip, strip + StripRows * RowBytes);
    return out;
}

}  // namespace chapter23

bool build_chapter23_pictures(const BuildPaths& paths) {
    using namespace chapter23;
    const Chapter2Pictures two = make_chapter_two();
    const Portrait portrait = make_portrait();
    const std::filesystem::path out(paths.out);
    struct File {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const File files[] = {
        {"sinist.rlp", make_rlp_file(two.sinist, two.palette)},
        {"sinist2.pic", make_pic_file(two.sinist2, nullptr)},
        {"kez.pic", make_pic_file(two.kez, nullptr)},
        // its palette shows only as the start of the chapter's last fade, over the other
        // pictures in these colours, so it is the same palette
        {"sinmad.rlp", make_rlp_file(two.sinmad, two.palette)},
        {"mad.pic", two.mad},
        {"lab.pic", make_pic_file(two.lab, nullptr)},
        {"ulve.rlp", make_rlp_file(portrait.picture.pixels, portrait.picture.palette)},
        {"mouth.pic", make_pic_file(portrait.mouth_strip, nullptr)},
    };
    bool ok = true;
    for (const File& f : files) {
        const std::string path = (out / f.name).string();
        const std::string_view name(f.name);
        if (name.ends_with(".rlp") && !rlp_stream_fits(f.bytes)) {
            std::cerr << "databuild: " << f.name << " packs to more than the loader stages\n";
            ok = false;
            continue;
        }
        if (!write_file(path, f.bytes)) {
            std::cerr << "databuild: cannot write " << path << "\n";
            ok = false;
        }
    }
    return ok;
}

}  // namespace tools
