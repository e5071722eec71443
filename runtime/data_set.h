// The files of the data set the chapters read from the data folder, by name.
#pragma once

#include <array>
#include <string_view>

namespace runtime {

// What the scripts open: the modules, the pictures, the font and the text screens. An output
// of a run may never be one of these, or it would destroy what the run is about to read.
inline constexpr std::array<std::string_view, 22> DataSetFiles = {
    "urlamma.mod", "pyton.mod",  "lammer2.mod", "feldx.rlp",  "logo.rlp",   "an1_bg.rlp", "an1.pic",    "skoda1.pic",
    "skoda_be.rlp", "park.rlp",  "sinist.rlp",  "sinist2.pic", "kez.pic",   "mad.pic",    "lab.pic",    "sinmad.rlp",
    "ulve.rlp",    "mouth.pic",  "intro.fnt",   "boot.txp",   "mem.txp",    "infonc.txp"};

// What goes with the data set for its readers, and no program reads: the licences of what
// the data builder took from elsewhere.
inline constexpr std::array<std::string_view, 1> DataSetNotices = {"soundfont-licence.txt"};

}  // namespace runtime
