// databuild: makes the whole data set from the sources in data/.
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/databuild/builders.h"

int main(int argc, char** argv) {
    CLI::App app{"databuild: makes the demo's data set"};
    tools::BuildPaths paths;
    app.add_option("--sources", paths.sources, "the data/ folder")->required();
    app.add_option("--out", paths.out, "output folder")->required();
    CLI11_PARSE(app, argc, argv);

    std::error_code ec;
    std::filesystem::create_directories(paths.out, ec);
    if (ec) {
        std::cerr << "databuild: cannot create " << paths.out << ": " << ec.message() << "\n";
        return 1;
    }
    bool ok = true;
    ok = tools::build_music(paths) && ok;
    ok = tools::build_chapter1_pictures(paths) && ok;
    ok = tools::build_chapter23_pictures(paths) && ok;
    ok = tools::build_font(paths) && ok;
    ok = tools::build_text_screens(paths) && ok;
    return ok ? 0 : 1;
}
