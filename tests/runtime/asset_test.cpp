// Asset files: reads that continue, short files, the raw loader, a missing file.
#include <sys/stat.h>

#include <numeric>
#include <vector>

#include "fixture.h"
#include "machine/dos.h"
#include "runtime/asset.h"

namespace {


class AssetTest : public runtime_test::DataFolderTest {};

// Byte i is i * 7 + 1 modulo 256: 1, 8, 15 and so on up to 253 at index 36, then 4 at index 37.
// Neighbouring bytes always differ.
std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return v;
}

TEST_F(AssetTest, TwoReadsContinueWhereTheFirstStopped) {
    // 64000 bytes of pixels, 320 by 200, then the 771 bytes that fill target_palette.
    auto bytes = counting(64000 + 771);
    write("pic.pic", bytes);
    runtime::open_asset("pic.pic");
    runtime::read_asset(runtime::work_buffer.data(), 64000);
    runtime::read_asset(runtime::target_palette.data(), 771);
    runtime::close_asset();
    EXPECT_TRUE(std::equal(runtime::work_buffer.begin(), runtime::work_buffer.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(runtime::target_palette.begin(), runtime::target_palette.end(), bytes.begin() + 64000));
}

TEST_F(AssetTest, RawLoaderTakesThePixelsAndNeverThePaletteBlock) {
    auto bytes = counting(64000 + 771);
    write("pic.pic", bytes);
    runtime::load_raw_to_buffer("pic.pic");
    EXPECT_TRUE(std::equal(runtime::work_buffer.begin(), runtime::work_buffer.end(), bytes.begin()));
    // The fixture resets the palettes before each test, so an all-zero buffer means the loader
    // stopped after the pixels.
    EXPECT_EQ(runtime::target_palette, runtime::PaletteBuffer{});
}

TEST_F(AssetTest, ShortFileLeavesTheRestOfTheBufferAsItWas) {
    // A filler that differs from the file's last byte, 0x7A at index 15999, so the checks show
    // exactly where the read ended.
    runtime::work_buffer.fill(0xEE);
    write("strip.pic", counting(16000));
    runtime::load_raw_to_buffer("strip.pic");
    EXPECT_EQ(runtime::work_buffer[15999], counting(16000)[15999]);
    EXPECT_EQ(runtime::work_buffer[16000], 0xEE);
    EXPECT_EQ(runtime::work_buffer[63999], 0xEE);
}

TEST_F(AssetTest, MissingFileEndsTheProgramWithCodeOne) {
    try {
        runtime::open_asset("nothere.pic");
        // open_asset reports a missing file by throwing ProgramEnd; a normal return is the failure
        // here.
        FAIL() << "open_asset returned";
    } catch (const machine::ProgramEnd& end) {
        EXPECT_EQ(end.code, 1);
    }
}

TEST_F(AssetTest, OnlyRegularFilesOpen) {
    std::filesystem::create_directory(folder_ / "dir.fnt");
    // Opening a FIFO to read normally blocks until a writer comes, and this one never gets any;
    // /dev/zero below would never reach an end.
    ASSERT_EQ(::mkfifo((folder_ / "fifo.pic").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder_ / "zero.pic");
    write("real.pic", counting(10));
    std::filesystem::create_symlink(folder_ / "real.pic", folder_ / "link.pic");
    for (const char* name : {"dir.fnt", "fifo.pic", "zero.pic"}) {
        EXPECT_FALSE(machine::dos_open(name).has_value()) << name;
        try {
            runtime::open_asset(name);
            // ADD_FAILURE, unlike FAIL, doesn't leave the test, so the remaining names are still
            // tried.
            ADD_FAILURE() << name << ": open_asset returned";
        } catch (const machine::ProgramEnd& end) {
            EXPECT_EQ(end.code, 1) << name;
        }
    }
    // What counts is the link's target: this one leads to a regular file and opens, while zero.pic
    // leads to a device and is refused.
    EXPECT_TRUE(machine::dos_open("link.pic").has_value()) << "a link to a file is the file";
}

TEST_F(AssetTest, NamesWithAPathAreRefused) {
    write("x.pic", counting(10));
    EXPECT_FALSE(machine::dos_open("../x.pic").has_value());
    // This file exists on an ordinary Linux system, so the refusal must come from the path in the
    // name and not from a missing file.
    EXPECT_FALSE(machine::dos_open("/etc/passwd").has_value());
    EXPECT_TRUE(machine::dos_open("x.pic").has_value());
}

}  // namespace
