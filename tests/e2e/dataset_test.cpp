// The data builder as the build runs it: every file of the data set, the same bytes each run.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/png.h"
#include "run.h"
#include "runtime/data_set.h"
#include "tools/art/preview.h"
#include "tools/screens/preview.h"

namespace {

// The names are spelled out here and not taken from runtime::DataSetFiles, so the comparison below
// rests on a list of its own. A file that the builder adds without an entry here is not compared
// byte for byte; the list test further down still sees it, since it reads the output folder.
constexpr const char* DataSet[] = {
    "urlamma.mod", "pyton.mod",   "lammer2.mod", "feldx.rlp",  "logo.rlp",  "an1_bg.rlp", "an1.pic",
    "skoda1.pic",  "skoda_be.rlp", "park.rlp",   "sinist.rlp", "sinist2.pic", "kez.pic",  "mad.pic",
    "lab.pic",     "sinmad.rlp",  "ulve.rlp",    "mouth.pic",  "intro.fnt", "boot.txp",   "mem.txp",
    "infonc.txp",  "soundfont-licence.txt",
};

TEST(DataSet, TwoBuildsGiveEveryFileWithTheSameBytes) {
    e2e::TempDir dir("dataset");
    const std::string sources = std::string(DEMO_SOURCE_DIR) + "/data";
    // The build made the first set; this is the second.
    auto r = e2e::run(e2e::bin("databuild") + " --sources " + sources + " --out " + (dir.path / "again").string(),
                      dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* name : DataSet) {
        auto again = e2e::slurp(dir.path / "again" / name);
        // Two empty strings would compare equal, so without this check a file that came out empty
        // in both sets would pass.
        EXPECT_FALSE(again.empty()) << name;
        EXPECT_EQ(again, e2e::slurp(std::filesystem::path(DEMO_DATA_DIR) / name)) << name << " differs from the build's";
    }
}

// Three sets of names must agree: what --list writes, what the output folder holds, and what the
// runtime names as its files and notices. They are compared as sorted vectors and not as sets, so
// a name listed twice also fails, by making its vector longer.
TEST(DataSet, TheBuildersListOfItsFilesIsTheSetTheProgramsRead) {
    e2e::TempDir dir("dataset_list");
    const std::string sources = std::string(DEMO_SOURCE_DIR) + "/data";
    // The list goes beside the out folder, not into it; inside, it would count as one of the files
    // made.
    auto r = e2e::run(e2e::bin("databuild") + " --sources " + sources + " --out " + (dir.path / "out").string() +
                          " --list " + (dir.path / "files").string(),
                      dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> listed = e2e::lines(e2e::slurp(dir.path / "files"));
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path / "out")) made.push_back(entry.path().filename().string());
    std::vector<std::string> read(runtime::DataSetFiles.begin(), runtime::DataSetFiles.end());
    read.insert(read.end(), runtime::DataSetNotices.begin(), runtime::DataSetNotices.end());
    // A directory iterator gives its entries in no specified order, so the vectors can be compared
    // only once sorted.
    std::sort(listed.begin(), listed.end());
    std::sort(made.begin(), made.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(listed, made) << "every file made is listed, and only those";
    EXPECT_EQ(listed, read) << "the programs read what the builder makes, and its notices go with it";
}

// Whether the image stands somewhere in the sheet pixel for pixel.
bool shows(const host::RgbPng& sheet, const machine::RgbImage& image) {
    // Packs the three bytes of a pixel into one number with red on top. In a sheet 640 wide, x 2
    // and y 1 give byte offset (640 + 2) * 3 = 1926.
    auto at = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * sheet.width + x) * 3;
        return static_cast<std::uint32_t>(sheet.rgb[i] << 16 | sheet.rgb[i + 1] << 8 | sheet.rgb[i + 2]);
    };
    // The mask drops the top byte, which the sheet's three-byte pixels have no counterpart for.
    auto pixel = [&](int x, int y) { return image.pixels[static_cast<std::size_t>(y) * image.width + x] & 0xFFFFFF; };
    // Tries each top left corner at which the image still fits, the last one included: a height of
    // 200 in a sheet of 600 gives y0 from 0 to 400. An image larger than the sheet gets no turn
    // and is not found.
    for (int y0 = 0; y0 + image.height <= sheet.height; ++y0)
        for (int x0 = 0; x0 + image.width <= sheet.width; ++x0) {
            // An image without pixels would leave this true and match at once, which is why the
            // callers assert a width above 0 first.
            bool same = true;
            for (int y = 0; y < image.height && same; ++y)
                for (int x = 0; x < image.width && same; ++x) same = at(x0 + x, y0 + y) == pixel(x, y);
            if (same) return true;
        }
    return false;
}

// Each picture is rendered here on its own and then searched for anywhere in the sheet. The tiles
// may therefore move freely, but they must be drawn unscaled and with nothing over them.
TEST(DataSet, ContactSheetShowsTheWholeSet) {
    e2e::TempDir dir("sheet");
    auto png = dir.path / "sheet.png";
    auto r = e2e::run(e2e::bin("demotool") + " sheet " + DEMO_DATA_DIR + " " + png.string(), dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    host::RgbPng sheet;
    std::string why;
    ASSERT_TRUE(host::read_png_rgb(png.string(), sheet, why)) << why;
    const std::string data = DEMO_DATA_DIR;
    // Every picture in the colours its scene shows it in, and every text screen.
    struct Picture {
        const char* file;
        // The file that lends its palette, or "" when none is named.
        const char* palette_from;
    };
    for (Picture p : {Picture{"feldx.rlp", ""}, Picture{"logo.rlp", ""}, Picture{"an1_bg.rlp", ""},
                      Picture{"an1.pic", "an1_bg.rlp"}, Picture{"skoda1.pic", ""}, Picture{"skoda_be.rlp", ""},
                      Picture{"park.rlp", ""}, Picture{"sinist.rlp", ""}, Picture{"sinist2.pic", "sinist.rlp"},
                      Picture{"kez.pic", "sinist.rlp"}, Picture{"sinmad.rlp", "sinist.rlp"},
                      Picture{"mad.pic", "sinist.rlp"}, Picture{"lab.pic", "sinist.rlp"}, Picture{"ulve.rlp", ""},
                      Picture{"mouth.pic", "ulve.rlp"}}) {
        // The test looks at the first character of the name. Without it an empty name would turn
        // into the path of the data folder itself.
        const auto image = tools::preview_picture(data + "/" + p.file, *p.palette_from ? data + "/" + p.palette_from : "");
        ASSERT_GT(image.width, 0) << p.file;
        EXPECT_TRUE(shows(sheet, image)) << p.file;
    }
    for (const char* screen : {"boot.txp", "mem.txp", "infonc.txp"}) {
        // Without its cursor: the tile's cursor cell may be in either blink phase.
        auto image = tools::render_txp(data + "/" + screen, -1, -1);
        ASSERT_GT(image.width, 0) << screen;
        image.height = 8 * 16;  // the top rows are enough to tell the screens apart
        // Pixels are stored row by row, so shortening the vector keeps the top rows whole. The
        // height and the pixel count have to change together, because shows() trusts the height
        // when it indexes.
        image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
        EXPECT_TRUE(shows(sheet, image)) << screen;
    }
}

}  // namespace
