// A whole file written at once: there under its name with all its bytes, or not at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/offline/output_file.h"

namespace {

namespace fs = std::filesystem;

// Sorted because directory_iterator promises no order. The whole listing is compared, not just the
// target, so anything a write leaves beside its file fails the test.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Read in binary so no byte is translated; a file that cannot be opened gives an empty string, not
// an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WholeFile, IsThereWithItsBytesAndNothingElseBesideIt) {
    const fs::path dir = fs::temp_directory_path() / ("whole_file_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w', 0, 0xff};
    struct Case {
        const char* what;
        const char* before;  // the file's bytes before, or nullptr for no file
    };
    // The older text is 24 bytes against the 5 written, so a write that did not cut the file down
    // would leave 19 old bytes at its end.
    for (const Case c : {Case{"a new file", nullptr}, Case{"over a longer file", "an older and longer file"},
                         Case{"over an empty file", ""}}) {
        SCOPED_TRACE(c.what);
        const fs::path target = dir / "frame_000001.png";
        fs::remove(target);
        // An empty string still creates a file, only nullptr leaves none. The temporary stream
        // closes at the end of the statement, so the old bytes are in place before the write.
        if (c.before) std::ofstream(target, std::ios::binary) << c.before;
        std::string why;
        ASSERT_TRUE(host::write_whole_file(target.string(), bytes, why)) << why;
        // Built from iterators, so the zero byte counts as data and does not end the string.
        EXPECT_EQ(slurp(target), std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"frame_000001.png"});
    }
    fs::remove_all(dir);
}

TEST(WholeFile, InAFolderThatIsNotThereFailsWithTheReason) {
    const fs::path dir = fs::temp_directory_path() / ("whole_file_none_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string why;
    EXPECT_FALSE(host::write_whole_file((dir / "frame.png").string(), {1, 2, 3}, why));
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
