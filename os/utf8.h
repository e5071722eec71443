// Paths from and to the UTF-8 names the programs use on every system.
#pragma once

#include <filesystem>
#include <string>

namespace os {

// A path from a UTF-8 name. std::filesystem reads a plain std::string in the C library's
// multibyte encoding, which on Windows is not UTF-8 whatever the code page: every name a run
// is given goes through here before it reaches the file system.
inline std::filesystem::path utf8_path(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// The UTF-8 name of a path.
inline std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace os
