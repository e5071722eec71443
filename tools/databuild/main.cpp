// databuild: makes the whole data set from the sources in data/.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/databuild/builders.h"

// Runs the five builders one after another into the output folder and returns 0 only if all
// succeeded. The builders share paths, whose made pointer leads to a local list of finished file
// names. That list is written out only after a full success, and only when --list was given.
int main(int argc, char** argv) {
    CLI::App app{"databuild: makes the demo's data set"};
    tools::BuildPaths paths;
    app.add_option("--sources", paths.sources, "the data/ folder")->required();
    app.add_option("--out", paths.out, "output folder")->required();
    std::string list;
    app.add_option("--list", list, "write the names of the files made here, one a line (what is installed)");
    CLI11_PARSE(app, argc, argv);
    std::vector<std::string> made;
    paths.made = &made;

    std::error_code ec;
    std::filesystem::create_directories(paths.out, ec);
    // The error code is tested, not the return value, which is also false when the folder already
    // exists.
    if (ec) {
        std::cerr << "databuild: cannot create " << paths.out << ": " << ec.message() << "\n";
        return 1;
    }
    bool ok = true;
    // The call stands left of && so that it runs even after an earlier builder failed.
    ok = tools::build_music(paths) && ok;
    ok = tools::build_chapter1_pictures(paths) && ok;
    ok = tools::build_chapter23_pictures(paths) && ok;
    ok = tools::build_font(paths) && ok;
    ok = tools::build_text_screens(paths) && ok;
    if (ok && !list.empty()) {
        // Written beside its place and renamed: an install never reads half a list.
        const std::string part = list + ".part";
        std::ofstream out(part);
        for (const std::string& name : made) out << name << "\n";
        out.close();
        std::filesystem::rename(part, list, ec);
        if (!out || ec) {
            std::cerr << "databuild: cannot write " << list << (ec ? ": " + ec.message() : std::string()) << "\n";
            std::filesystem::remove(part, ec);
            return 1;
        }
    }
    return ok ? 0 : 1;
}
