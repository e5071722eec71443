// The data builder's music part: each chapter's score in data/music made into its module.
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/databuild/builders.h"
#include "tools/music/composer.h"

namespace tools {

namespace {

// One tune for each chapter, in chapter order.
constexpr const char* Tunes[] = {"urlamma", "pyton", "lammer2"};

bool read_text(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

}  // namespace

bool build_music(const BuildPaths& paths) {
    bool ok = true;
    for (const char* tune : Tunes) {
        const std::string score_path = paths.sources + "/music/" + tune + ".score";
        const std::string mod_path = paths.out + "/" + tune + ".mod";
        std::string text;
        if (!read_text(score_path, text)) {
            std::cerr << "build_music: cannot read " << score_path << "\n";
            ok = false;
            continue;
        }
        std::vector<std::uint8_t> file;
        std::string why;
        if (!build_module(text, file, why)) {
            std::cerr << score_path << ": " << why << "\n";
            ok = false;
            continue;
        }
        std::ofstream out(mod_path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!out) {
            std::cerr << "build_music: cannot write " << mod_path << "\n";
            ok = false;
            continue;
        }
        note_made(paths, std::string(tune) + ".mod");
    }
    return ok;
}

}  // namespace tools
