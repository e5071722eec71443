// Finding the data set: the current folder first, then the ones laid out beside the program.
#include "host/data_location.h"

#include <filesystem>
#include <system_error>

#include "os/this_process.h"
#include "os/utf8.h"

namespace host {

namespace {

namespace fs = std::filesystem;
using os::path_utf8;
using os::utf8_path;

// Relative to the folder the program lies in, as the build and the install rules lay the
// tree out.
constexpr const char* BuildDataFromBin = "../data";
constexpr const char* InstalledDataFromBin = "../share/demo/data";

bool holds_file(const std::string& folder, const std::string& name) {
    std::error_code ec;
    return fs::is_regular_file(utf8_path(folder) / utf8_path(name), ec);
}

std::string beside_program(const char* relative) {
    const fs::path program = os::executable_path();
    if (program.empty()) return {};
    std::error_code ec;
    const fs::path data = fs::weakly_canonical(program.parent_path() / relative, ec);
    return ec ? std::string() : path_utf8(data);
}

}  // namespace

std::string installed_data_directory() { return beside_program(InstalledDataFromBin); }

std::vector<std::string> data_folders() {
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    std::vector<std::string> folders{ec ? std::string(".") : path_utf8(current)};
    // The Windows zip holds the programs with the data set in a folder beside them.
    constexpr const char* Unpacked[] = {"data", BuildDataFromBin};
    constexpr const char* Installed[] = {BuildDataFromBin, InstalledDataFromBin};
    for (const char* relative : os::data_set_beside_programs() ? Unpacked : Installed)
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
