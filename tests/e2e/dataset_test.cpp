// The data builder as the build runs it: every file of the data set, the same bytes each run.
#include <gtest/gtest.h>

#include "run.h"

namespace {

constexpr const char* DataSet[] = {
    "urlamma.mod", "pyton.mod",   "lammer2.mod", "feldx.rlp",  "logo.rlp",  "an1_bg.rlp", "an1.pic",
    "skoda1.pic",  "skoda_be.rlp", "park.rlp",   "sinist.rlp", "sinist2.pic", "kez.pic",  "mad.pic",
    "lab.pic",     "sinmad.rlp",  "ulve.rlp",    "mouth.pic",  "intro.fnt", "boot.txp",   "mem.txp",
    "infonc.txp",
};

TEST(DataSet, TwoBuildsGiveEveryFileWithTheSameBytes) {
    e2e::TempDir dir("dataset");
    const std::string sources = std::string(DEMO_SOURCE_DIR) + "/data";
    for (const char* out : {"a", "b"}) {
        auto r = e2e::run(e2e::bin("databuild") + " --sources " + sources + " --out " + (dir.path / out).string(),
                          dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    for (const char* name : DataSet) {
        auto a = e2e::slurp(dir.path / "a" / name);
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, e2e::slurp(dir.path / "b" / name)) << name;
        EXPECT_EQ(a, e2e::slurp(std::filesystem::path(DEMO_DATA_DIR) / name)) << name << " differs from the build's";
    }
}

TEST(DataSet, ContactSheetShowsTheWholeSet) {
    e2e::TempDir dir("sheet");
    auto png = dir.path / "sheet.png";
    auto r = e2e::run(e2e::bin("demotool") + " sheet " + DEMO_DATA_DIR + " " + png.string(), dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GT(std::filesystem::file_size(png), 100000u);
}

}  // namespace
