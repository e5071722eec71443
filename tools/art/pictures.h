// The table of the data set's pictures and the one step that finishes each into its file.
//
// A picture comes from its drawing code, or from a PNG that a painter puts in data/art under
// the file's name (data/art/skoda1.png for "skoda1.pic"). Either way the same step reduces
// its colours, gives the scene's colour roles their indices, checks every role and writes
// the file; a picture that breaks a role is refused with the role's name.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/art/draw.h"
#include "tools/art/picture.h"
#include "tools/art/picture_spec.h"

namespace tools {

struct BuildPaths;

// Every picture of the data set, in the order the chapters show them.
std::vector<PictureSpec> picture_table();

// The PNG that takes a picture's place: data/art/<name without extension>.png.
std::string painting_path(const std::string& sources, const std::string& file);

// The finished picture, or nothing after printing why (a broken role names the role). A
// picture made from another is given that one finished.
std::optional<IndexedPicture> finish_picture(const PictureSpec& spec, const std::string& sources,
                                             const IndexedPicture* made_from = nullptr);

// Finishes and writes the pictures of one chapter (0: all of them).
bool build_pictures(const BuildPaths& paths, int chapter);

}  // namespace tools
