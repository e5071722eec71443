// The portrait of chapter three and its two mouths, in one palette chosen for all three.
#include "tools/art/chapter23_pictures.h"

#include <algorithm>
#include <array>
#include <string>

#include "tools/art/chapter23_canvas.h"

namespace tools {

namespace chapter23 {

namespace {

constexpr std::size_t ScreenBytes = machine::ScreenBytes;
constexpr int RowBytes = ScreenWidth;

}  // namespace

Portrait make_portrait(double dither) {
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
    options.dither = dither;
    options.reserved = {BlackIndex};
    const IndexedPicture chosen = quantise(all, options);

    Portrait out;
    out.picture.palette = chosen.palette;
    out.picture.pixels.assign(chosen.pixels.begin(), chosen.pixels.begin() + static_cast<std::ptrdiff_t>(ScreenBytes));
    std::array<bool, 256> used{};
    for (std::uint8_t p : chosen.pixels) used[p] = true;
    out.mouth_strip = mouths_over(out.picture, shut, open, used, dither);
    return out;
}

std::vector<std::uint8_t> mouths_over(const IndexedPicture& face, const RgbPicture& shut, const RgbPicture& open,
                                      const std::array<bool, 256>& usable, double dither) {
    // The mouths are matched against the face's entries; where a mouth pixel comes out as the
    // face's own it is left see-through.
    QuantiseOptions frame_options;
    frame_options.dither = dither;
    for (int i = 0; i < 256; ++i)
        if (!usable[static_cast<std::size_t>(i)] || i == BlackIndex) frame_options.reserved.push_back(i);
    std::vector<std::uint8_t> strip(ScreenBytes, BlackIndex);
    for (int frame = 0; frame < 2; ++frame) {
        const IndexedPicture mapped = map_to_palette(frame == 0 ? shut : open, face.palette, frame_options);
        for (int y = 0; y < MouthHeight; ++y)
            for (int x = 0; x < MouthWidth; ++x) {
                const std::size_t at = static_cast<std::size_t>(MouthTop + y) * RowBytes + static_cast<std::size_t>(MouthLeft + x);
                if (mapped.pixels[at] != face.pixels[at])
                    strip[static_cast<std::size_t>(y) * RowBytes + static_cast<std::size_t>(frame * MouthWidth + x)] = mapped.pixels[at];
            }
    }
    return strip;
}

std::vector<std::uint8_t> mouths_over_painting(const IndexedPicture& face, double dither) {
    std::array<bool, 256> used{};
    for (std::uint8_t p : face.pixels) used[p] = true;
    return mouths_over(face, draw_ulve(MouthState::Shut).image.to_picture(), draw_ulve(MouthState::Open).image.to_picture(),
                       used, dither);
}

}  // namespace chapter23

}  // namespace tools
