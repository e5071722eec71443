// Finding the data set: the current folder first, then the one installed with the program.
#include "host/data_location.h"

#include <filesystem>
#include <system_error>

namespace host {

namespace {

namespace fs = std::filesystem;

// Relative to the folder the program lies in, as the install rules lay the tree out.
constexpr const char* InstalledDataFromBin = "../share/demo/data";

bool holds_file(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    return fs::is_regular_file(folder / name, ec);
}

}  // namespace

std::string installed_data_directory() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path data = fs::weakly_canonical(program.parent_path() / InstalledDataFromBin, ec);
    return ec ? std::string() : data.string();
}

std::string default_data_directory(const std::string& first_file) {
    if (holds_file(".", first_file)) return {};
    const std::string installed = installed_data_directory();
    if (!installed.empty() && holds_file(installed, first_file)) return installed;
    return {};
}

}  // namespace host
