// A data folder of the fuzz run's own: each input becomes a file there for the loaders.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "machine/dos.h"

namespace fuzz {

inline const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("demo_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        machine::set_data_directory(p.string());
        return p;
    }();
    return folder;
}

// The input as the file `name` in the scratch folder; returns its path.
inline std::string put_file(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = (scratch_folder() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
    return path;
}

}  // namespace fuzz
