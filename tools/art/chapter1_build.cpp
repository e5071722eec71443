// Writes chapter one's pictures into the data set.
#include <filesystem>
#include <iostream>

#include "runtime/rlp.h"
#include "tools/art/chapter1_pictures.h"
#include "tools/databuild/builders.h"
#include "tools/formats/picture_files.h"

namespace tools {

namespace {

// Draws each picture, packs it and writes it under paths.out, with two helpers for the two file
// formats. A failure is reported on standard error and comes back as false, while the remaining
// pictures are still tried. The sprite background and its sheet come from one draw_sprite_scene
// call, because the sheet's pixels index that background's palette.
bool write_rlp(const BuildPaths& paths, const char* name, const IndexedPicture& picture) {
    const std::vector<std::uint8_t> file = make_rlp_file(picture.pixels, picture.palette);
    // The size is checked before anything is written, so a picture that packs too large leaves a
    // file already there under that name as it was.
    if (!rlp_stream_fits(file)) {
        std::cerr << "databuild: " << name << " packs to " << file.size() - runtime::RlpStreamOffset
                  << " bytes, more than the programs read\n";
        return false;
    }
    const std::string path = (std::filesystem::path(paths.out) / name).string();
    if (!write_file(path, file)) {
        std::cerr << "databuild: cannot write " << path << "\n";
        return false;
    }
    return true;
}

bool write_pic(const BuildPaths& paths, const char* name, const IndexedPicture& picture, bool with_palette) {
    const std::string path = (std::filesystem::path(paths.out) / name).string();
    if (!write_file(path, make_pic_file(picture.pixels, with_palette ? &picture.palette : nullptr))) {
        std::cerr << "databuild: cannot write " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace

bool build_chapter1_pictures(const BuildPaths& paths) {
    bool ok = write_rlp(paths, "feldx.rlp", draw_group_logo());
    // The call stands to the left of && ok so that it runs even after an earlier failure; the
    // other way round, the first failure would skip the files after it.
    ok = write_rlp(paths, "logo.rlp", draw_title_logo()) && ok;
    const SpriteScene scene = draw_sprite_scene();
    ok = write_rlp(paths, "an1_bg.rlp", scene.background) && ok;
    // the sprite pass reads the sheet's pixels only and draws them in the background's colours
    ok = write_pic(paths, "an1.pic", scene.sheet, false) && ok;
    // the drops scene reads the palette block that follows the pixels
    ok = write_pic(paths, "skoda1.pic", draw_drops_picture(), true) && ok;
    ok = write_rlp(paths, "skoda_be.rlp", draw_star_picture()) && ok;
    ok = write_rlp(paths, "park.rlp", draw_closing_picture()) && ok;
    return ok;
}

}  // namespace tools
