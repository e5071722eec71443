// The table of pictures and the finishing step that every picture, drawn or painted, goes through.
#include "tools/art/pictures.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "host/png.h"
#include "machine/dac.h"
#include "runtime/colour_roles.h"
#include "runtime/rlp.h"
#include "tools/art/chapter1_pictures.h"
#include "tools/art/chapter23_palette.h"
#include "tools/art/chapter23_pictures.h"
#include "tools/databuild/builders.h"
#include "tools/formats/picture_files.h"

namespace tools {

namespace {

// Turns a table of picture descriptions into the files the demo loads. build_pictures walks the
// table in order, has finish_picture produce an indexed picture, packs it with file_bytes and
// writes it. Within finish_picture a full-colour source is first reduced to indices, then role
// colours and stamps are laid over it, and the role checks run last, on the finished result. A
// check returns an empty string when content and its complaint otherwise, and a complaint keeps
// the picture from being written. Pictures with common colours share state through pointers held
// by the table's lambdas, so a picture made from another must stand after it.
constexpr int Width = ScreenWidth;
constexpr int Height = ScreenHeight;
constexpr std::size_t ScreenBytes = machine::ScreenBytes;
constexpr int Level8Max = machine::Rgb8Max;

// Dither by picture: a touch softens the steps of the ramps; the packed stream of an RLP
// picture must stay within what the loader stages, and a dithered pixel rarely repeats
// its neighbour. Chapter two's pictures share one palette of ramps and need a little more.
constexpr double LogoDither = 0.25;
constexpr double SceneDither = 0.2;
constexpr double DropsDither = 0.15;
constexpr double ClosingDither = 0.12;
constexpr double ChapterTwoDither = 0.15;
constexpr double PortraitDither = 0.16;

// The weights add up to 10, so 6-bit levels give 0 for black and 630 for white; levels (10, 20, 5)
// give 30 + 120 + 5 = 155. The limits in the checks below are on this scale.
int luma(const Palette6& palette, int i) {
    const std::size_t at = static_cast<std::size_t>(i) * 3;
    return 3 * palette[at] + 6 * palette[at + 1] + palette[at + 2];
}

// Does no range check: x and y must lie inside the picture.
std::uint8_t pixel(const IndexedPicture& p, int x, int y) {
    return p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)];
}

std::string at_text(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// --- the roles as checks ---

// No pixel in rows first..last has an index from low to high.
ColourRole nowhere(std::string name, int low, int high, int first, int last, std::string why) {
    // The lambda copies the name's companions and limits, because the role is run long after this
    // call has returned. Both the rows and the colour range include their ends, and the scan stops
    // at the first offending pixel.
    return {std::move(name), [=](const IndexedPicture& p) -> std::string {
                for (int y = first; y <= last; ++y)
                    for (int x = 0; x < p.width; ++x) {
                        const int v = pixel(p, x, y);
                        if (v >= low && v <= high)
                            return "pixel " + at_text(x, y) + " has colour " + std::to_string(v) + ", " + why;
                    }
                return {};
            }};
}

// Returns nothing when the brightness lies within low..high, ends included. It judges the palette
// entry alone, whether or not a pixel uses that colour.
std::string luma_outside(const IndexedPicture& p, int index, int low, int high, const std::string& why) {
    const int l = luma(p.palette, index);
    if (l >= low && l <= high) return {};
    return "colour " + std::to_string(index) + " has brightness " + std::to_string(l) + " (3r+6g+b of 6-bit levels), " + why;
}

// Reads the palette only, so it depends on finish_picture having written the role entries before
// the checks run.
ColourRole drops_background() {
    return {"drops background", [](const IndexedPicture& p) {
                return luma_outside(p, runtime::DropsBackground, 0, 149, "but the background behind the drops must be dark");
            }};
}

ColourRole drops_colour() {
    ColourRole role = nowhere("drops colour", runtime::DropsColour, runtime::DropsColour, 0, runtime::DropsShownRows - 1,
                              "which the drops take for one of theirs and erase");
    // The pixel check is copied out before role.broken is replaced; the new function then runs it
    // first and looks at the brightness only if no pixel is at fault. Since 630 is the highest
    // brightness there is, 451 is the limit that counts.
    auto rows = role.broken;
    role.broken = [rows](const IndexedPicture& p) {
        std::string why = rows(p);
        return why.empty() ? luma_outside(p, runtime::DropsColour, 451, 630, "but the drops must be bright against the night") : why;
    };
    return role;
}

ColourRole star_colours() {
    ColourRole role = nowhere("star colours", runtime::StarColoursFirst, 255, 0, Height - 1,
                              "and every pixel of 246 or above is erased as a star");
    // Same wrapping as for the drops: first the pixels, then the palette.
    auto rows = role.broken;
    role.broken = [rows](const IndexedPicture& p) -> std::string {
        std::string why = rows(p);
        if (!why.empty()) return why;
        const int sky = luma(p.palette, runtime::StarSky), far = luma(p.palette, runtime::StarFar);
        const int middle = luma(p.palette, runtime::StarMiddle), near = luma(p.palette, runtime::StarNear);
        // The distant star needs a clear gap to the sky, while the nearer ones need only be
        // brighter than the one before. With a sky of 40, far must be at least 141, middle at
        // least 142 and near at least 143.
        if (!(far > sky + 100 && far < middle && middle < near))
            return "the stars must be seen on the sky and brighten with nearness (sky " + std::to_string(sky) + ", far " +
                   std::to_string(far) + ", middle " + std::to_string(middle) + ", near " + std::to_string(near) + ")";
        return {};
    };
    return role;
}

ColourRole star_sky() {
    return {"star sky", [](const IndexedPicture& p) -> std::string {
                int sky = 0;
                const int rows = runtime::StarFieldLastRow - runtime::StarFieldFirstRow + 1;
                // Counts only the rows the star field covers, both ends included; each comparison
                // adds 1 or 0.
                for (int y = runtime::StarFieldFirstRow; y <= runtime::StarFieldLastRow; ++y)
                    for (int x = 0; x < p.width; ++x) sky += pixel(p, x, y) == runtime::StarSky;
                // Doubling the count avoids a fraction. For 99 rows of 320 pixels the field is
                // 31680 pixels, so 15840 of sky pass and 15839 do not.
                if (sky * 2 < rows * p.width)
                    return "colour 1 covers " + std::to_string(sky) + " pixels of rows 1 to 99; the stars, drawn only on it, need half of them";
                return luma_outside(p, runtime::StarSky, 0, 59, "but the stars' sky must be dark");
            }};
}

ColourRole lit_lamps() {
    return {"lit lamps", [](const IndexedPicture& p) -> std::string {
                // 247 lies among the lit colours but is no lamp's: the picture may use it
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x) {
                        // The stamps are already in place when this runs, so the unlit lamps they
                        // draw are held to the same rule as the rest of the picture.
                        const int v = pixel(p, x, y);
                        if (v == runtime::LampLitOuter || v == runtime::LampLitEdge || v == runtime::LampLitCentre)
                            return "pixel " + at_text(x, y) + " has colour " + std::to_string(v) +
                                   ", one of the lit lamp colours, which belong to the beat marks alone";
                    }
                // With no pixel in these colours, the palette must still hold bright values for
                // them, as the scene will switch pixels to them later.
                for (int i : {runtime::LampLitOuter, runtime::LampLitEdge, runtime::LampLitCentre}) {
                    std::string why = luma_outside(p, i, 381, 630, "but a lit lamp must shine");
                    if (!why.empty()) return why;
                }
                return {};
            }};
}

ColourRole unlit_glass() {
    return {"unlit glass", [](const IndexedPicture& p) -> std::string {
                // These entries get their colours from the picture itself through share_entries,
                // which leaves an entry alone when no colour falls in its band; this check looks
                // at the outcome either way.
                for (int i : {runtime::LampGlassDark, runtime::LampGlassGleam}) {
                    std::string why = luma_outside(p, i, 0, 149, "but the unlit lamp glass must be dark");
                    if (!why.empty()) return why;
                }
                return {};
            }};
}

// In the top rows of the raven picture the glow is put out; below them it would stay lit.
ColourRole glow_goes_out() {
    // GlowEraseRows is a count of rows from the top, so as a row number it is the first row below
    // them.
    return nowhere("glow colours", runtime::GlowFirst, runtime::GlowLast, runtime::GlowEraseRows, Height - 1,
                   "a glow colour below the rows where the chapter puts the glow out");
}

ColourRole no_glow() {
    // Covers the full height, unlike the check above, which lets the top rows hold glow colours.
    return nowhere("glow colours", runtime::GlowFirst, runtime::GlowLast, 0, Height - 1,
                   "a glow colour, kept for the lights that go out over the raven");
}

// The slide writes kez.pic's rows 80..199 shifted 30 columns left, skipping colour 0.
ColourRole overlay_see_through() {
    // Columns 0..29 have no place on the screen after the shift: column 5 would land at -25, which
    // runs on into the row above at column 295.
    constexpr int FirstSlidRow = 80, ShiftedColumns = 30;
    return {"see-through", [](const IndexedPicture& p) -> std::string {
                for (int x = 0; x < p.width; ++x) {
                    // Starts afresh for each column, which is read from top to bottom: once a
                    // see-through pixel has been met, the rest of the column must be see-through
                    // too.
                    bool open = false;
                    for (int y = FirstSlidRow; y < p.height; ++y) {
                        const bool clear = pixel(p, x, y) == runtime::OverlaySeeThrough;
                        // The last row is left to the trail test below. In these columns the rows
                        // above it have all been found see-through by then, so an opaque pixel
                        // there is still reported.
                        if (x < ShiftedColumns && y < p.height - 1 && !clear)
                            return "pixel " + at_text(x, y) + " is not colour 0, and would come in at the screen's right edge";
                        if (clear) open = true;
                        else if (open)
                            return "pixel " + at_text(x, y) + " stands under a see-through one and would leave a trail as the picture slides down";
                    }
                }
                return {};
            }};
}

ColourRole sprite_see_through() {
    return {"sprite see-through", [](const IndexedPicture& p) -> std::string {
                // Only the area outside the sprite's top left rectangle is judged; inside it,
                // see-through and opaque pixels may mix freely.
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x)
                        if (pixel(p, x, y) != runtime::SpriteSeeThrough && (x >= runtime::SpriteWidth || y >= runtime::SpriteHeight))
                            return "pixel " + at_text(x, y) + " is opaque outside the 79x47 sprite";
                return {};
            }};
}

// Where a mouth frame reaches the rim of its spot it must match the face under it, or the
// frame's box shows round the mouth as it moves.
ColourRole mouth_fits(std::shared_ptr<const IndexedPicture> face) {
    // The pointer is taken when the table is built but read only when the check runs, after the
    // mouth's derive step has filled in the face.
    constexpr int MostRimDistance = 12;  // mean of |dr|+|dg|+|db| in 6-bit levels
    return {"mouth spot", [face](const IndexedPicture& strip) -> std::string {
                // The two frames lie side by side in the strip, shut at column 0 and open one
                // MouthWidth further right.
                for (int frame = 0; frame < 2; ++frame) {
                    int rim = 0, distance = 0;
                    for (int y = 0; y < runtime::MouthHeight; ++y)
                        for (int x = 0; x < runtime::MouthWidth; ++x) {
                            const int v = pixel(strip, frame * runtime::MouthWidth + x, y);
                            // See-through pixels let the face show, so they cannot differ from it
                            // and would only pull the average down.
                            if (v == runtime::MouthSeeThrough) continue;
                            if (x != 0 && y != 0 && x != runtime::MouthWidth - 1 && y != runtime::MouthHeight - 1) continue;
                            // Frame coordinates start at the spot's corner, so the same x and y
                            // give the face pixel that this one will cover.
                            const int under = pixel(*face, runtime::MouthLeft + x, runtime::MouthTop + y);
                            ++rim;
                            // Both indices are looked up in the face's palette, because the mouth
                            // file carries none of its own and appears in the face's colours.
                            for (std::size_t c = 0; c < 3; ++c)
                                distance += std::abs(face->palette[static_cast<std::size_t>(v) * 3 + c] -
                                                     face->palette[static_cast<std::size_t>(under) * 3 + c]);
                        }
                    // A frame that is see-through all round its rim has nothing to compare, and
                    // the first test also keeps the division from zero. The division drops the
                    // remainder: 10 rim pixels with a total of 119 give 11 and pass, 120 give 12
                    // and fail.
                    if (rim > 0 && distance / rim >= MostRimDistance)
                        return "the drawn " + std::string(frame == 0 ? "shut" : "open") + " mouth differs from the face at the rim of (159, 120) 29x19 by " +
                               std::to_string(distance / rim) + " levels on average: keep the face round the mouth as the drawing has it";
                }
                return {};
            }};
}

// --- the finishing step ---

int level8_to_6(std::uint8_t v) { return machine::rgb8_to_6(v); }

// Here i counts pixels, not bytes; pixel 2 is read from bytes 6, 7 and 8.
std::array<int, 3> levels_at(const RgbPicture& p, std::size_t i) {
    return {level8_to_6(p.rgb[i * 3]), level8_to_6(p.rgb[i * 3 + 1]), level8_to_6(p.rgb[i * 3 + 2])};
}

// A painting as the finishing step takes it: indices in its own palette, or full colour.
struct Painting {
    // Set only for an indexed PNG whose picture keeps its own palette; otherwise it stays empty
    // and the painting is in drawn, still to be reduced.
    std::optional<IndexedPicture> indexed;
    Drawn drawn;
};

// Returns false after printing the reason, and out is only to be used when it returns true. A
// painting must have exactly the screen's size, since the later steps index it by ScreenBytes.
bool read_painting(const std::string& path, const PictureSpec& spec, Painting& out) {
    std::string why;
    host::IndexedPng png;
    RgbPicture rgb;
    // A file that is not read as indexed is tried as full colour next. The second attempt reuses
    // why, so the message for an unreadable file is the one from the full-colour reader.
    if (host::read_png_indexed(path, png, why)) {
        if (png.width != Width || png.height != Height) {
            std::cerr << "databuild: " << path << " is " << png.width << "x" << png.height << ", not 320x200\n";
            return false;
        }
        // The painter's indices are kept exactly as they are; only the palette's 8-bit channels
        // are brought down to 6-bit levels.
        IndexedPicture picture;
        picture.pixels = png.indices;
        for (std::size_t i = 0; i < picture.palette.size(); ++i)
            picture.palette[i] = static_cast<std::uint8_t>(level8_to_6(png.palette8[i]));
        // An indexed painting returned here skips the colour matching below and reduce as well, so
        // reserved indices and shared entries are not applied to it. The role checks are what hold
        // it to the scene's rules.
        if (!spec.shown_in) {
            out.indexed = std::move(picture);
            return true;
        }
        // a picture in another file's palette keeps its colours, matched to that palette
        rgb.rgb.resize(ScreenBytes * 3);
        // Each index is replaced by its 8-bit colour, so the painting goes on like a full-colour
        // one and its own numbering is dropped.
        for (std::size_t i = 0; i < ScreenBytes; ++i)
            for (std::size_t c = 0; c < 3; ++c) rgb.rgb[i * 3 + c] = png.palette8[static_cast<std::size_t>(png.indices[i]) * 3 + c];
    } else {
        host::RgbPng full;
        if (!host::read_png_rgb(path, full, why)) {
            std::cerr << "databuild: " << why << "\n";
            return false;
        }
        if (full.width != Width || full.height != Height) {
            std::cerr << "databuild: " << path << " is " << full.width << "x" << full.height << ", not 320x200\n";
            return false;
        }
        rgb.rgb = std::move(full.rgb);
    }
    // a pixel painted in exactly a role's colour takes the role's index
    for (std::size_t i = 0; i < ScreenBytes; ++i) {
        // The comparison is made in 6-bit levels, as role colours are given in them; several 8-bit
        // shades share one level and so match alike.
        const auto levels = levels_at(rgb, i);
        // The first matching entry in the spec's order wins. Entries not marked in_picture are the
        // scene's own marks and are passed over, so a pixel of such a colour is reduced like the
        // rest.
        for (const RoleEntry& e : spec.entries)
            if (e.in_picture && e.levels == levels) {
                out.drawn.fixed_index[i] = static_cast<std::int16_t>(e.index);
                break;
            }
        const double k = 1.0 / Level8Max;
        // The colour is stored even for a pixel with a fixed index, so the quantiser still sees
        // it; reduce puts the index back afterwards.
        out.drawn.image.pixels[i] = {rgb.rgb[i * 3] * k, rgb.rgb[i * 3 + 1] * k, rgb.rgb[i * 3 + 2] * k};
    }
    return true;
}

// Swaps the commonest entry of each band into its shared index, pixels and palette together,
// so the picture looks the same.
void share_entries(IndexedPicture& picture, const std::vector<SharedEntry>& shared, const std::vector<int>& kept) {
    std::array<int, 256> count{};
    for (std::uint8_t v : picture.pixels) ++count[v];
    // Indices already handed to an earlier band. They are barred from later searches, or a later
    // swap could move the colour away again.
    std::vector<int> settled;
    for (const SharedEntry& s : shared) {
        int best = -1;
        // Goes through all entries, including those without pixels, and takes the one used most.
        // Only a higher count replaces the best so far, so on a tie the lowest index stays.
        for (int i = 0; i < 256; ++i) {
            if (std::find(kept.begin(), kept.end(), i) != kept.end()) continue;
            if (std::find(settled.begin(), settled.end(), i) != settled.end()) continue;
            const int l = luma(picture.palette, i);
            if (l >= s.luma_low && l <= s.luma_high && (best < 0 || count[static_cast<std::size_t>(i)] > count[static_cast<std::size_t>(best)]))
                best = i;
        }
        // When no entry lies in the band, or the best one already has the right index, nothing is
        // moved.
        if (best >= 0 && best != s.index) {
            for (std::size_t c = 0; c < 3; ++c)
                std::swap(picture.palette[static_cast<std::size_t>(best) * 3 + c], picture.palette[static_cast<std::size_t>(s.index) * 3 + c]);
            // The two indices change places in one pass. With best 12 and shared index 200, a
            // pixel of 12 becomes 200 and one of 200 becomes 12; without the else, the first would
            // be turned straight back to 12.
            for (std::uint8_t& v : picture.pixels) {
                if (v == best) v = static_cast<std::uint8_t>(s.index);
                else if (v == s.index) v = static_cast<std::uint8_t>(best);
            }
            // The counts follow their colours, so the search for the next band still compares true
            // numbers.
            std::swap(count[static_cast<std::size_t>(best)], count[static_cast<std::size_t>(s.index)]);
        }
        settled.push_back(s.index);
    }
}

// Role entries are closed to the quantiser even if the picture may hold them: their pixels come in
// through fixed_index, not by colour matching. share_entries uses the same list so that it does
// not move a role's colour.
std::vector<int> kept_indices(const PictureSpec& spec) {
    std::vector<int> kept = spec.reserved;
    for (const RoleEntry& e : spec.entries) kept.push_back(e.index);
    return kept;
}

// The order matters: colours are reduced first, then fixed indices overwrite the quantiser's
// choice, and sharing comes last so that its pixel counts include them.
IndexedPicture reduce(const PictureSpec& spec, const Drawn& drawn) {
    QuantiseOptions options;
    options.dither = spec.dither;
    options.reserved = kept_indices(spec);
    options.undithered = drawn.undithered;
    const RgbPicture rgb = drawn.image.to_picture();
    IndexedPicture picture = spec.shown_in ? map_to_palette(rgb, *spec.shown_in, options) : quantise(rgb, options);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        if (drawn.fixed_index[i] != Drawn::FreeIndex) picture.pixels[i] = static_cast<std::uint8_t>(drawn.fixed_index[i]);
    // A palette shared with other files must keep its order, so entries are swapped only in a
    // picture with its own.
    if (!spec.shown_in) share_entries(picture, spec.shared, options.reserved);
    return picture;
}

std::vector<std::uint8_t> file_bytes(const PictureSpec& spec, const IndexedPicture& picture) {
    switch (spec.kind) {
    case PictureFile::Rlp: {
        std::string why;
        std::vector<std::uint8_t> file = make_rlp_file(picture.pixels, picture.palette, spec.packing, why);
        // Only a warning: the file is still returned and used. Whether its stream is short enough
        // is decided in build_pictures.
        if (!why.empty()) std::cerr << "databuild: " << spec.file << " packed as short as it goes: " << why << "\n";
        return file;
    }
    // The null palette leaves the pixel bytes alone in the file; such a picture depends on a
    // palette loaded from elsewhere.
    case PictureFile::Pic: return make_pic_file(picture.pixels, nullptr);
    case PictureFile::PicWithPalette: return make_pic_file(picture.pixels, &picture.palette);
    case PictureFile::Strip: break;
    }
    // the bytes that flash up first are the ones the strip then puts in the same place
    const auto strip = picture.pixels.begin() + runtime::StripFirstRow * Width;
    // The lead bytes are copied from the strip's first row and stay in the strip too, so they
    // occur twice in the file. With 256 of them and rows 133 to 199 the file has 256 + 67 * 320 =
    // 21696 bytes.
    std::vector<std::uint8_t> out(strip + runtime::StripLeadColumn, strip + runtime::StripLeadColumn + runtime::StripLeadBytes);
    out.insert(out.end(), strip, strip + runtime::StripRows * Width);
    return out;
}

// LampUnlit must hold LampSide * LampSide indices, row by row, because finish_picture reads that
// many from the stamp.
Stamp lamp_stamp(int x) {
    return {x, runtime::LampY, static_cast<int>(runtime::LampSide), static_cast<int>(runtime::LampSide),
            std::vector<std::uint8_t>(runtime::LampUnlit.begin(), runtime::LampUnlit.end())};
}

// The levels are read from the palette passed in, so writing these entries back into a picture
// shown in that palette changes nothing. As they are marked in_picture, a painted pixel of exactly
// a glow colour becomes a glow pixel.
std::vector<RoleEntry> glow_entries(const Palette6& palette) {
    std::vector<RoleEntry> out;
    for (int i = runtime::GlowFirst; i <= runtime::GlowLast; ++i)
        out.push_back({i, {palette[static_cast<std::size_t>(i) * 3], palette[static_cast<std::size_t>(i) * 3 + 1], palette[static_cast<std::size_t>(i) * 3 + 2]}, true});
    return out;
}

}  // namespace

// The extension is dropped, so skoda1.pic looks for art/skoda1.png under the sources. File names
// in the table must therefore differ in more than their extension, or two pictures would take the
// same painting.
std::string painting_path(const std::string& sources, const std::string& file) {
    return (std::filesystem::path(sources) / "art" / std::filesystem::path(file).stem()).string() + ".png";
}

// Each entry names the fields it sets; the others keep their defaults, which GCC would warn of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<PictureSpec> picture_table() {
    using namespace chapter23;
    // The sprite and its background share a palette, as do the portrait and its mouths:
    // each pair is drawn once, for whichever of its files is finished first.
    auto scene = std::make_shared<std::optional<SpriteScene>>();
    // The lambda holds the shared pointer by value, which keeps the scene alive after this
    // function returns and lets copies of the table's functions use the same one. Nothing is drawn
    // until a picture asks for it.
    auto sprite_scene = [scene]() -> const SpriteScene& {
        if (!*scene) *scene = draw_sprite_scene(SceneDither);
        return **scene;
    };
    auto portrait = std::make_shared<std::optional<Portrait>>();
    auto the_portrait = [portrait]() -> const Portrait& {
        if (!*portrait) *portrait = make_portrait(PortraitDither);
        return **portrait;
    };
    // One palette for all the chapter two pictures; the glow entries are cut from it so that both
    // always agree.
    const Palette6 two = chapter_two_palette();
    const std::vector<RoleEntry> glow = glow_entries(two);
    std::vector<RoleEntry> overlay = glow;
    // In a full-colour painting of this overlay, exact black means see-through; black that should
    // stay opaque has to differ by at least one 6-bit level.
    overlay.push_back({runtime::OverlaySeeThrough, {0, 0, 0}, true});

    std::vector<RoleEntry> stars{star_sky_entry()};
    for (const RoleEntry& e : star_entries()) stars.push_back(e);
    // The indices of the star range that have no entry of their own. Together with the entries
    // they close the whole range to the picture's colours, as star_colours demands.
    std::vector<int> star_reserved;
    for (int i = runtime::StarColoursFirst; i < 256; ++i)
        if (std::none_of(stars.begin(), stars.end(), [i](const RoleEntry& e) { return e.index == i; })) star_reserved.push_back(i);
    const auto drops = drops_entries();
    const auto lamps = lamp_entries();
    const auto glass = glass_entries();

    // The fields of each entry must follow their order in PictureSpec, as designated initialisers
    // require. Each entry also needs one of draw, draw_indexed or derive.
    std::vector<PictureSpec> t;
    t.push_back({.file = "feldx.rlp", .chapter = 1, .drawing = "the group's name over a night valley", .kind = PictureFile::Rlp,
                 .dither = LogoDither, .draw = [] { return draw_group_logo(); }});
    t.push_back({.file = "logo.rlp", .chapter = 1, .drawing = "the title in fire letters", .kind = PictureFile::Rlp,
                 .dither = LogoDither, .draw = [] { return draw_title_logo(); }});
    t.push_back({.file = "an1_bg.rlp", .chapter = 1, .drawing = "a lake village at dusk, under the flying saucer's path",
                 .kind = PictureFile::Rlp, .dither = SceneDither,
                 .draw_indexed = [sprite_scene] { return sprite_scene().background; }, .paintable = false});
    // This file has no palette of its own, so neither it nor its background may be replaced by a
    // painting: new colours in one would not suit the other.
    t.push_back({.file = "an1.pic", .chapter = 1, .drawing = "the flying saucer, in an1_bg's colours", .kind = PictureFile::Pic,
                 .roles = {sprite_see_through()}, .draw_indexed = [sprite_scene] { return sprite_scene().sheet; },
                 .paintable = false});
    t.push_back({.file = "skoda1.pic", .chapter = 1, .drawing = "the little red car, side on", .kind = PictureFile::PicWithPalette,
                 .dither = DropsDither, .entries = {drops.begin(), drops.end()},
                 .roles = {drops_background(), drops_colour()}, .draw = [] { return draw_drops_picture(); }});
    t.push_back({.file = "skoda_be.rlp", .chapter = 1, .drawing = "the garage at night under a wide black sky",
                 .kind = PictureFile::Rlp, .dither = SceneDither, .entries = stars, .reserved = star_reserved,
                 .roles = {star_colours(), star_sky()}, .draw = [] { return draw_star_picture(); }});
    t.push_back({.file = "park.rlp", .chapter = 1, .drawing = "the park at night with its two lamps", .kind = PictureFile::Rlp,
                 .dither = ClosingDither, .entries = {lamps.begin(), lamps.end()}, .shared = {glass.begin(), glass.end()},
                 .stamps = {lamp_stamp(runtime::LampLeftX), lamp_stamp(runtime::LampRightX)},
                 .roles = {lit_lamps(), unlit_glass()}, .draw = [] { return draw_closing_picture(); }});

    t.push_back({.file = "sinist.rlp", .chapter = 2, .drawing = "Death in a gothic window", .kind = PictureFile::Rlp,
                 .dither = ChapterTwoDither, .shown_in = two, .entries = glow, .roles = {no_glow()},
                 .draw = [] { return draw_sinist(SinistState::Calm); }});
    // Has no check against glow colours, unlike the calm version: here they may appear anywhere.
    t.push_back({.file = "sinist2.pic", .chapter = 2, .drawing = "the same, struck by lightning", .kind = PictureFile::Pic,
                 .dither = ChapterTwoDither, .shown_in = two, .entries = glow,
                 .draw = [] { return draw_sinist(SinistState::Storm); }});
    t.push_back({.file = "kez.pic", .chapter = 2, .drawing = "the demon's hand coming down", .kind = PictureFile::Pic,
                 .dither = ChapterTwoDither, .shown_in = two, .entries = overlay,
                 .roles = {overlay_see_through(), no_glow()}, .draw = [] { return draw_kez(); }});
    t.push_back({.file = "sinmad.rlp", .chapter = 2, .drawing = "the raven on the dead tree over the graveyard",
                 .kind = PictureFile::Rlp, .packing = RlpPacking::Ghost, .dither = ChapterTwoDither, .shown_in = two,
                 .entries = glow, .roles = {glow_goes_out()}, .draw = [] { return draw_sinmad(); }});
    // The whole screen is drawn and checked, though file_bytes keeps only the strip's rows.
    t.push_back({.file = "mad.pic", .chapter = 2, .drawing = "the graveyard with the raven in flight (rows 133 to 199)",
                 .kind = PictureFile::Strip, .dither = ChapterTwoDither, .shown_in = two, .entries = glow,
                 .roles = {no_glow()}, .draw = [] { return draw_mad(); }});
    t.push_back({.file = "lab.pic", .chapter = 2, .drawing = "the giant's foot coming down from the storm", .kind = PictureFile::Pic,
                 .dither = ChapterTwoDither, .shown_in = two, .entries = glow, .roles = {no_glow()},
                 .draw = [] { return draw_lab(); }});

    // Colour 0 stays out of the portrait: it is the mouth frames' see-through.
    t.push_back({.file = "ulve.rlp", .chapter = 3, .drawing = "the storyteller by candlelight", .kind = PictureFile::Rlp,
                 .dither = PortraitDither, .reserved = {runtime::MouthSeeThrough},
                 .draw_indexed = [the_portrait] { return the_portrait().picture; }});
    // Empty until the mouth's derive step copies the finished face into it; the mouth_fits check
    // holds the same pointer and reads it afterwards.
    auto face = std::make_shared<IndexedPicture>();
    t.push_back({.file = "mouth.pic", .chapter = 3, .drawing = "the storyteller's mouth shut and open", .kind = PictureFile::Pic,
                 .dither = PortraitDither, .roles = {mouth_fits(face)}, .made_from = "ulve.rlp",
                 .derive = [the_portrait, face](const IndexedPicture& finished_face) {
                     *face = finished_face;
                     // Starting from a copy of the face gives the strip the face's palette; only
                     // the pixels are then replaced.
                     IndexedPicture strip = finished_face;
                     // The portrait is needed even when a painting was used, because the
                     // comparison below tells the two cases apart. The prepared mouths fit only if
                     // pixels and palette both equal the drawn ones; otherwise new ones are made
                     // over the finished face.
                     const Portrait& drawn = the_portrait();
                     // the drawn face has its mouths made with it, in colours chosen for both
                     strip.pixels = finished_face.pixels == drawn.picture.pixels && finished_face.palette == drawn.picture.palette
                                        ? drawn.mouth_strip
                                        : mouths_over_painting(finished_face, PortraitDither);
                     return strip;
                 },
                 .paintable = false});
    return t;
}
#pragma GCC diagnostic pop

std::optional<IndexedPicture> finish_picture(const PictureSpec& spec, const std::string& sources,
                                             const IndexedPicture* made_from) {
    const std::string painted = painting_path(sources, spec.file);
    // An existing painting wins over the drawing. If it then cannot be read, the picture fails
    // rather than falling back to the drawing.
    const bool use_painting = spec.paintable && std::filesystem::exists(painted);
    const std::string source = use_painting ? painted : "the drawing of " + spec.file + " (" + spec.drawing + ")";
    IndexedPicture picture;
    if (use_painting) {
        Painting painting;
        if (!read_painting(painted, spec, painting)) return std::nullopt;
        picture = painting.indexed ? *painting.indexed : reduce(spec, painting.drawn);
    } else if (spec.draw) {
        picture = reduce(spec, spec.draw());
    } else if (spec.derive) {
        // made_from is null when the source picture failed or was not reached before this one.
        if (!made_from) {
            std::cerr << "databuild: " << spec.file << " is made from " << spec.made_from << ", which was not finished\n";
            return std::nullopt;
        }
        picture = spec.derive(*made_from);
    } else {
        picture = spec.draw_indexed();
    }
    // The palette is set before the role entries, which would otherwise be overwritten by it.
    if (spec.shown_in) picture.palette = *spec.shown_in;
    // The quantiser leaves these entries to its caller, so the scene's colours are filled in here,
    // before the checks measure their brightness.
    for (const RoleEntry& e : spec.entries)
        set_entry(picture.palette, e.index, e.levels[0], e.levels[1], e.levels[2]);
    // Stamps overwrite whatever is there and must lie wholly on the screen, as nothing is clipped.
    // For a stamp at (10, 20), its pixel (3, 2) goes to 22 * 320 + 13 = 7053.
    for (const Stamp& s : spec.stamps)
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                picture.pixels[static_cast<std::size_t>((s.y + y) * Width + s.x + x)] = s.indices[static_cast<std::size_t>(y * s.width + x)];
    bool ok = true;
    // All the checks are run even after one has failed, so that a single run names each broken
    // role.
    for (const ColourRole& role : spec.roles) {
        const std::string why = role.broken(picture);
        if (!why.empty()) {
            std::cerr << "databuild: " << source << " breaks the " << role.name << " of " << spec.file << ": " << why << "\n";
            ok = false;
        }
    }
    if (!ok) return std::nullopt;
    return picture;
}

bool build_pictures(const BuildPaths& paths, int chapter) {
    bool ok = true;
    std::map<std::string, IndexedPicture> finished;
    for (const PictureSpec& spec : picture_table()) {
        // Chapter 0 stands for all chapters.
        if (chapter != 0 && spec.chapter != chapter) continue;
        // The end of the map serves as "no source", both for a picture that needs none and for one
        // whose source is not finished.
        const auto from = spec.made_from.empty() ? finished.end() : finished.find(spec.made_from);
        const std::optional<IndexedPicture> picture =
            finish_picture(spec, paths.sources, from == finished.end() ? nullptr : &from->second);
        if (!picture) {
            ok = false;
            continue;
        }
        // Kept before packing and writing, so a picture made from this one can still be built if
        // this file turns out too long or cannot be written.
        finished[spec.file] = *picture;
        const std::vector<std::uint8_t> bytes = file_bytes(spec, *picture);
        // The limit concerns the packed stream alone, so the message subtracts the part of the
        // file in front of it.
        if (spec.kind == PictureFile::Rlp && !rlp_stream_fits(bytes)) {
            std::cerr << "databuild: " << spec.file << " packs to " << bytes.size() - runtime::RlpStreamOffset
                      << " bytes, more than the programs read (fewer colours, larger flat areas or less dither help)\n";
            ok = false;
            continue;
        }
        const std::string path = (std::filesystem::path(paths.out) / spec.file).string();
        if (!write_file(path, bytes)) {
            std::cerr << "databuild: cannot write " << path << "\n";
            ok = false;
            continue;
        }
        // Reached only once the file has been written; the failures above skip it and go on to the
        // next picture.
        note_made(paths, spec.file);
    }
    return ok;
}

bool build_chapter1_pictures(const BuildPaths& paths) { return build_pictures(paths, 1); }

// Chapter three is built only if chapter two succeeded. Each call makes its own table, so no drawn
// scene is carried from one to the other.
bool build_chapter23_pictures(const BuildPaths& paths) { return build_pictures(paths, 2) && build_pictures(paths, 3); }

}  // namespace tools
