// Screenshots: named by program and virtual time, at the display's own size and colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/png.h"
#include "host/screenshot.h"
#include "machine/clock.h"

namespace {

namespace fs = std::filesystem;

// Screenshots are saved from hand-filled machine snapshots and read back to check their names,
// sizes and colours. The fixture gives each test a folder in the system's temporary directory,
// named by process id so that parallel runs stay apart, and removes it afterwards, even when an
// assertion ended the test early. A snapshot's mode, colour table, screen bytes and time are what
// the tests vary.
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("screenshot_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(ScreenshotTest, NamesSortByTheVirtualTimeTheyWereTakenAt) {
    // The 999 picoseconds are dropped, as the name counts whole milliseconds, padded to nine
    // digits.
    EXPECT_EQ(host::screenshot_name("chapter2", 12'345 * machine::PicosPerMilli + 999), "chapter2-000012345ms.png");
    // Without the padding "10000" would sort before "9000", since names compare character by
    // character.
    EXPECT_LT(host::screenshot_name("chapter1", 9'000 * machine::PicosPerMilli),
              host::screenshot_name("chapter1", 10'000 * machine::PicosPerMilli));
}

TEST_F(ScreenshotTest, GraphicsAreSavedAtTheirOwnSizeInTheColourTablesColours) {
    machine::Snapshot snapshot;
    snapshot.mode = machine::VideoMode::Graphics;
    // Each colour takes three entries, red, green, blue, with 63 as full strength. Scaled to 255,
    // 63 becomes 255 and 21 becomes 21 * 255 / 63 = 85.
    snapshot.dac[7 * 3] = 63;      // colour 7: full red,
    snapshot.dac[7 * 3 + 2] = 21;  // a third of blue
    // The bottom right pixel, so a picture cut short or shifted would show.
    snapshot.screen[199 * 320 + 319] = 7;
    snapshot.time_ps = 2 * machine::PicosPerSecond;
    std::string why;
    const std::string path = host::save_screenshot(snapshot, true, "chapter1", folder_.string(), why);
    ASSERT_FALSE(path.empty()) << why;
    EXPECT_EQ(fs::path(path).filename(), "chapter1-000002000ms.png");
    host::RgbPng png;
    ASSERT_TRUE(host::read_png_rgb(path, png, why)) << why;
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);
    const std::size_t last = (199 * 320 + 319) * 3;
    EXPECT_EQ(png.rgb[last], 255);
    EXPECT_EQ(png.rgb[last + 1], 0);
    EXPECT_EQ(png.rgb[last + 2], 85);
    // The first pixel was left at colour 0, whose red was never set.
    EXPECT_EQ(png.rgb[0], 0);
}

TEST_F(ScreenshotTest, TextModeIsSavedAtItsOwnSize) {
    machine::Snapshot snapshot;
    snapshot.mode = machine::VideoMode::Text;
    std::string why;
    const std::string path = host::save_screenshot(snapshot, true, "chapter3", folder_.string(), why);
    ASSERT_FALSE(path.empty()) << why;
    host::RgbPng png;
    ASSERT_TRUE(host::read_png_rgb(path, png, why)) << why;
    EXPECT_EQ(png.width, 720);
    EXPECT_EQ(png.height, 400);
}

TEST_F(ScreenshotTest, AFolderThatCannotBeWrittenIsReported) {
    machine::Snapshot snapshot;
    std::string why;
    // The subfolder is never created, and saving must not create it: the answer is an empty path
    // with the reason in why.
    EXPECT_EQ(host::save_screenshot(snapshot, true, "chapter1", (folder_ / "missing").string(), why), "");
    EXPECT_FALSE(why.empty());
}

}  // namespace
