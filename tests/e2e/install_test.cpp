// The installed tree: programs, data set and manual pages under a prefix, and programs that
// find their data set there from any folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "run.h"
#include "runtime/data_set.h"

namespace {

// A file left in the build's data folder for the length of a test.
struct StrayFile {
    e2e::fs::path path;
    explicit StrayFile(const std::string& name) : path(e2e::fs::path(DEMO_DATA_DIR) / name) {
        std::ofstream(path) << "a recording made here";
    }
    ~StrayFile() {
        std::error_code ec;
        e2e::fs::remove(path, ec);
    }
};

TEST(Install, ProgramsStartedElsewhereFindTheInstalledDataSet) {
    e2e::TempDir dir("install");
    const auto prefix = dir.path / "prefix";
    // Made in the build's data folder, it is not part of the data set and is not installed.
    const StrayFile stray("stray_" + std::to_string(::getpid()) + ".mp4");
    auto r = e2e::run("cmake --install '" + std::string(DEMO_BUILD_DIR) + "' --prefix '" + prefix.string() + "'", dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* file : {"bin/chapter1", "bin/chapter2", "bin/chapter3", "bin/demotool", "share/demo/data/lammer2.mod",
                             "share/demo/data/intro.fnt", "share/man/man1/chapter3.1.gz", "share/man/man1/demotool.1.gz"})
        EXPECT_TRUE(e2e::fs::exists(prefix / file)) << file;
    EXPECT_FALSE(e2e::fs::exists(prefix / "share/demo/data/.stamp"));
    std::vector<std::string> installed;
    for (const auto& entry : e2e::fs::directory_iterator(prefix / "share/demo/data"))
        installed.push_back(entry.path().filename().string());
    std::vector<std::string> data_set(runtime::DataSetFiles.begin(), runtime::DataSetFiles.end());
    std::sort(installed.begin(), installed.end());
    std::sort(data_set.begin(), data_set.end());
    EXPECT_EQ(installed, data_set) << "the data set's files, and nothing else";

    // An empty folder, as a user's home would be: the installed set is used.
    const auto elsewhere = dir.path / "elsewhere";
    e2e::fs::create_directories(elsewhere);
    r = e2e::run("cd '" + elsewhere.string() + "' && '" + (prefix / "bin/chapter3").string() + "' --headless --trace t.jsonl",
                 dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(e2e::slurp(elsewhere / "t.jsonl").find("\"op\":\"show_chapter_three_page\",\"arg\":2"), std::string::npos);

    // A folder with a data set of its own comes first: here its module is not one.
    std::ofstream(elsewhere / "lammer2.mod") << "not a module";
    r = e2e::run("cd '" + elsewhere.string() + "' && '" + (prefix / "bin/chapter3").string() + "' --headless", dir.path);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("Unable to load module file..."), std::string::npos) << r.err;
}

}  // namespace
