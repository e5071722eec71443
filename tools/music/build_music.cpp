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
// The sound font's licence travels with the modules made from it.
constexpr const char* SoundfontLicence = "soundfont-licence.txt";

// Binary mode leaves line endings alone, so the licence is copied byte for byte. An empty file
// gives an empty text and true; only a file that will not open gives false.
bool read_text(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Written whole and closed, or false.
bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered and sets the stream's fail state if that goes wrong,
    // so the test below also sees a disk that filled up at the last moment.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

// A tune that fails is reported and passed over, so one run names every score at fault; the result
// is still false. A file is noted as made only once its write has succeeded.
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
        if (!write_text(mod_path, std::string(file.begin(), file.end()))) {
            std::cerr << "build_music: cannot write " << mod_path << "\n";
            ok = false;
            continue;
        }
        note_made(paths, std::string(tune) + ".mod");
    }
    const std::string licence_from = paths.sources + "/music/" + SoundfontLicence;
    const std::string licence_to = paths.out + "/" + SoundfontLicence;
    std::string licence;
    // The read comes first and stops the test when it fails, so a missing source never truncates a
    // licence already in the output folder.
    if (!read_text(licence_from, licence) || !write_text(licence_to, licence)) {
        std::cerr << "build_music: cannot copy " << licence_from << " to " << licence_to << "\n";
        ok = false;
    } else {
        note_made(paths, SoundfontLicence);
    }
    return ok;
}

}  // namespace tools
