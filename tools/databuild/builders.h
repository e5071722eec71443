// The parts of the data builder: each makes its files from data/ into the output folder.
#pragma once

#include <string>
#include <vector>

namespace tools {

struct BuildPaths {
    std::string sources;  // the repository's data/ folder
    std::string out;      // where the built files go
    std::vector<std::string>* made = nullptr;  // the name of each file written whole, when wanted
};

// A builder has written this file of the output folder whole: it belongs to the data set.
inline void note_made(const BuildPaths& paths, const std::string& name) {
    if (paths.made) paths.made->push_back(name);
}

// Each returns false after printing what went wrong to standard error.
bool build_music(const BuildPaths& paths);           // urlamma.mod, pyton.mod, lammer2.mod
bool build_chapter1_pictures(const BuildPaths& paths);  // feldx, logo, an1_bg, an1, skoda1, skoda_be, park
bool build_chapter23_pictures(const BuildPaths& paths); // sinist, sinist2, kez, mad, lab, sinmad, ulve, mouth
bool build_font(const BuildPaths& paths);            // intro.fnt
bool build_text_screens(const BuildPaths& paths);    // boot.txp, mem.txp, infonc.txp

}  // namespace tools
