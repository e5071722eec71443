// Finding the data set: the current folder first, then the build tree's, then the installed one.
#include "host/data_location.h"

#include <filesystem>
#include <system_error>

namespace host {

namespace {

namespace fs = std::filesystem;

// Relative to the folder the program lies in, as the build and the install rules lay the
// tree out.
constexpr const char* BuildDataFromBin = "../data";
constexpr const char* InstalledDataFromBin = "../share/demo/data";

bool holds_file(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    return fs::is_regular_file(folder / name, ec);
}

std::string beside_program(const char* relative) {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path data = fs::weakly_canonical(program.parent_path() / relative, ec);
    return ec ? std::string() : data.string();
}

}  // namespace

std::string installed_data_directory() { return beside_program(InstalledDataFromBin); }

std::vector<std::string> data_folders() {
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    std::vector<std::string> folders{ec ? std::string(".") : current.string()};
    for (const char* relative : {BuildDataFromBin, InstalledDataFromBin})
        if (std::string folder = beside_program(relative); !folder.empty()) folders.push_back(folder);
    return folders;
}

std::string default_data_directory(const std::string& first_file, std::string& searched) {
    searched.clear();
    if (holds_file(".", first_file)) return {};
    const std::vector<std::string> folders = data_folders();
    for (std::size_t i = 1; i < folders.size(); ++i)
        if (holds_file(folders[i], first_file)) return folders[i];
    for (const std::string& folder : folders) searched += (searched.empty() ? "" : ", ") + folder;
    return {};
}

}  // namespace host
