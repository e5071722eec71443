// The RLP decoder as a table of code cases, and the loader's reports.
#include <vector>

#include "fixture.h"
#include "machine/dos.h"
#include "runtime/rlp.h"

namespace {

using runtime::RlpResult;
using Bytes = std::vector<std::uint8_t>;

// Runs the decoder over small hand-made streams, then the picture loader over files written into a
// test folder. The decoder test fills the window with a marker before each case, so that a pixel
// written too many shows. The loader tests look at the picture, the palette buffer, the colour
// table or the clock after the call. In both, a fault ends the decoding but leaves the pixels
// written before it.
class RlpTest : public runtime_test::MachineTest {};

Bytes repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The length of expected_pixels is also the count the decoder must report, so a corrupt stream
// lists just the pixels of the codes completed before the fault.
struct Case {
    const char* name;
    Bytes stream;
    RlpResult result;
    Bytes expected_pixels;  // from offset 0; the rest keeps the background
};

std::vector<Case> cases() {
    Bytes literal300;
    for (int i = 0; i < 300; ++i) literal300.push_back(static_cast<std::uint8_t>(i * 3 + 1));
    // Two-byte counts come low byte first: 0x2C, 0x01 is 300 and 0x00, 0xFA is 64000. A short fill
    // carries its count in the code itself, less 0x10, so 0x11 is one pixel and 0xFF is 239. A
    // code that would run past the Screen or the end of the stream writes nothing at all: after
    // 63999 pixels a literal of two is refused although its first byte would fit.
    return {
        {"end code only", {0x04}, RlpResult::Complete, {}},
        {"shortest short fill", {0x11, 9, 0x04}, RlpResult::Complete, {9}},
        {"longest short fill", {0xFF, 5, 0x04}, RlpResult::Complete, repeat(239, 5)},
        {"short literal of five", {0x03, 5, 1, 2, 3, 4, 5, 0x04}, RlpResult::Complete, {1, 2, 3, 4, 5}},
        {"long literal of 300", cat({{0x00, 0x2C, 0x01}, literal300, {0x04}}), RlpResult::Complete, literal300},
        {"long fill of the whole screen", {0x01, 7, 0x00, 0xFA, 0x04}, RlpResult::Complete, repeat(64000, 7)},
        {"codes follow one another", {0x12, 1, 0x03, 1, 2, 0x01, 3, 2, 0, 0x04}, RlpResult::Complete,
         {1, 1, 2, 3, 3}},
        {"invalid 0x02 after a fill", {0x13, 4, 0x02, 0x11, 5, 0x04}, RlpResult::Corrupt, {4, 4, 4}},
        {"invalid 0x05", {0x05}, RlpResult::Corrupt, {}},
        {"invalid 0x10 is no empty fill", {0x11, 8, 0x10, 0x04}, RlpResult::Corrupt, {8}},
        {"long literal of count 0", {0x00, 0, 0, 0x04}, RlpResult::Corrupt, {}},
        {"long fill of count 0", {0x01, 3, 0, 0, 0x04}, RlpResult::Corrupt, {}},
        {"short literal of count 0", {0x03, 0, 0x04}, RlpResult::Corrupt, {}},
        {"no end code", {0x11, 6}, RlpResult::Corrupt, {6}},
        {"empty stream", {}, RlpResult::Corrupt, {}},
        {"literal cut short", {0x03, 4, 1, 2}, RlpResult::Corrupt, {}},
        {"count cut short", {0x00, 0x10}, RlpResult::Corrupt, {}},
        {"fill past the Screen", {0x01, 2, 0x00, 0xFA, 0x11, 3, 0x04}, RlpResult::Corrupt, repeat(64000, 2)},
        {"literal past the Screen", cat({{0x01, 2, 0xFF, 0xF9}, {0x03, 2, 9, 9, 0x04}}), RlpResult::Corrupt,
         repeat(63999, 2)},
    };
}

TEST_F(RlpTest, DecodesEachCodeKindAndReportsEveryFault) {
    for (const Case& c : cases()) {
        test_support::window_for_tests().fill(0xAA);
        auto decoded = runtime::decode_rlp(c.stream);
        EXPECT_EQ(decoded.result, c.result) << c.name;
        EXPECT_EQ(decoded.pixels_written, c.expected_pixels.size()) << c.name;
        const auto& window = machine::window_view();
        EXPECT_TRUE(std::equal(c.expected_pixels.begin(), c.expected_pixels.end(), window.begin())) << c.name;
        // A full picture has no Screen pixel after it; offset 64000 is checked below in each case.
        if (c.expected_pixels.size() < 64000) {
            EXPECT_EQ(window[c.expected_pixels.size()], 0xAA) << c.name;
        }
        EXPECT_EQ(window[64000], 0xAA) << c.name << ": the hidden part is never written";
    }
}

class RlpFileTest : public runtime_test::DataFolderTest {};

// With two leading bytes and a block of 771, the stream starts at offset 773.
Bytes file(const Bytes& leading, const Bytes& palette_block, const Bytes& stream) {
    return cat({leading, palette_block, stream});
}

Bytes palette_block(std::uint8_t lead, std::uint8_t level) {
    Bytes b(771, level);
    b[0] = b[1] = b[2] = lead;
    return b;
}

TEST_F(RlpFileTest, LoadsPaletteAndPictureButLeavesTheColourTable) {
    // Both values must give the same results, which shows that neither the two leading bytes nor
    // the three lead bytes affect the picture or the colours.
    for (std::uint8_t junk : {0x00, 0xFF}) {
        machine::reset_display();
        write("pic.rlp", file({junk, junk}, palette_block(junk, 21), {0x01, 7, 0x00, 0xFA, 0x04}));
        runtime::show_rlp_picture("pic.rlp");
        EXPECT_EQ(machine::window_view()[0], 7);
        EXPECT_EQ(machine::window_view()[63999], 7);
        EXPECT_EQ(runtime::target_palette[3], 21);
        EXPECT_EQ(machine::dac_view()[0], 0) << "only a fade shows the new colours";
        EXPECT_EQ(runtime::work_buffer[0], 0x01) << "the packed stream stays staged";
    }
}

TEST_F(RlpFileTest, MissingFileIsReportedAndTheSceneGoesOn) {
    runtime::target_palette.fill(5);
    std::uint64_t t0 = machine::now_ps();
    runtime::show_rlp_picture("gone.rlp");
    runtime::PaletteBuffer unchanged;
    unchanged.fill(5);
    EXPECT_EQ(runtime::target_palette, unchanged);
    // The message is drawn over the picture and a key press is waited for.
    EXPECT_NE(std::count(machine::window_view().begin(), machine::window_view().begin() + 64000, 15), 0);
    EXPECT_GE(machine::now_ps() - t0, machine::PicosPerSecond);
}

TEST_F(RlpFileTest, AFolderInPlaceOfTheFileIsAFileThatCannotBeOpened) {
    runtime::show_rlp_picture("gone.rlp");
    // Copied because the display is reset and drawn again for the second name. The names differ,
    // so equal pictures also mean that the message does not depend on the name.
    const std::vector<std::uint8_t> missing(machine::window_view().begin(), machine::window_view().begin() + 64000);
    machine::reset_display();
    std::filesystem::create_directory(folder_ / "dir.rlp");
    runtime::show_rlp_picture("dir.rlp");
    const std::vector<std::uint8_t> folder(machine::window_view().begin(), machine::window_view().begin() + 64000);
    EXPECT_TRUE(folder == missing) << "the same message as for a missing file";
}

TEST_F(RlpFileTest, CorruptStreamKeepsWhatWasDecodedAndThePalette) {
    // The fill count 0x1900 is 6400, exactly 20 rows of 320, and the 0x07 after it is no valid
    // code: row 19 is filled and row 20 stays at 0.
    write("bad.rlp", file({0, 0}, palette_block(0, 12), {0x01, 3, 0x00, 0x19, 0x07}));
    runtime::show_rlp_picture("bad.rlp");
    EXPECT_EQ(runtime::target_palette[3], 12);
    EXPECT_EQ(machine::window_view()[19 * 320], 3) << "below the two lines of the message";
    EXPECT_EQ(machine::window_view()[20 * 320], 0);
    EXPECT_GE(machine::now_ps(), machine::PicosPerSecond);
}

}  // namespace
