// The installed tree: programs, data set and manual pages under a prefix, and programs that
// find their data set there, or in their build tree, from any folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
    // The installed programs open the installed window module: without a display, the run
    // ends on the display it did not find, not on a module it could not.
    if (e2e::fs::exists(e2e::bin("libdemo_window.so"))) {
        r = e2e::run("env -u DISPLAY -u WAYLAND_DISPLAY '" + (prefix / "bin/chapter1").string() + "'", dir.path);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("no display to open a window on"), std::string::npos) << r.err;
    }
    std::vector<std::string> installed;
    for (const auto& entry : e2e::fs::directory_iterator(prefix / "share/demo/data"))
        installed.push_back(entry.path().filename().string());
    std::vector<std::string> data_set(runtime::DataSetFiles.begin(), runtime::DataSetFiles.end());
    data_set.insert(data_set.end(), runtime::DataSetNotices.begin(), runtime::DataSetNotices.end());
    std::sort(installed.begin(), installed.end());
    std::sort(data_set.begin(), data_set.end());
    EXPECT_EQ(installed, data_set) << "the data set's files, and nothing else";

    // The manual pages say what --help does not: what the program is, and for those that play
    // the demo its keys, its exit codes and where it finds the data set.
    struct Page {
        const char* program;
        std::vector<std::string> says;
    };
    const std::vector<std::string> playing = {".SS \"Keys in the window:\"", "Page Down", ".SH \"EXIT STATUS\"", "SIGTERM",
                                              ".SH \"DATA SET\"", "share/demo/data"};
    for (const Page& p : {Page{"chapter1", {"Plays chapter one"}}, Page{"chapter3", {"Plays chapter three"}},
                          Page{"demo-player", {"Plays the demo's three chapters"}},
                          Page{"demotool", {"Encodes, decodes and previews"}}}) {
        SCOPED_TRACE(p.program);
        const auto page = e2e::run("gzip -dc '" + (prefix / "share/man/man1" / (std::string(p.program) + ".1.gz")).string() + "'",
                                   dir.path);
        ASSERT_EQ(page.code, 0) << page.err;
        // The description comes first in its section, before the line --help opens with.
        const auto description = page.out.find(".SH DESCRIPTION\n");
        ASSERT_NE(description, std::string::npos);
        EXPECT_EQ(page.out.find(p.says.front()), description + std::string(".SH DESCRIPTION\n").size());
        // Its one-line summary is its NAME, and not said again under DESCRIPTION.
        const auto help = e2e::run("'" + (prefix / "bin" / p.program).string() + "' --help", dir.path);
        const std::string summary = help.out.substr(0, help.out.find('\n'));
        ASSERT_FALSE(summary.empty());
        EXPECT_EQ(page.out.find(summary), std::string::npos) << summary;
        if (std::string(p.program) == "demotool") continue;
        for (const std::string& words : playing) EXPECT_NE(page.out.find(words), std::string::npos) << words;
    }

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

// A program of the build tree started from any folder reads the build's data set; one that
// finds none says each folder it looked in, and how to name the right one.
TEST(Install, AProgramStartedElsewhereFindsItsBuildTreesDataSetOrSaysWhereItLooked) {
    e2e::TempDir dir("data_search");
    const auto elsewhere = dir.path / "elsewhere";
    const auto lone = dir.path / "lone";
    e2e::fs::create_directories(elsewhere);
    e2e::fs::create_directories(lone / "bin");
    e2e::fs::copy_file(e2e::bin("chapter3"), lone / "bin/chapter3");
    struct Case {
        e2e::fs::path program;
        int code;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {e2e::bin("chapter3"), 0, {}},
        {lone / "bin/chapter3", 1,
         {elsewhere.string(), (lone / "data").string(), (lone / "share/demo/data").string(), "--data",
          "lammer2.mod"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.string());
        const auto r = e2e::run("cd '" + elsewhere.string() + "' && '" + c.program.string() + "' --headless --start closing",
                                dir.path);
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const std::string& word : c.said) EXPECT_NE(r.err.find(word), std::string::npos) << word << " in " << r.err;
        if (c.said.empty()) {
            EXPECT_EQ(r.err, "");
        }
    }
}

}  // namespace
