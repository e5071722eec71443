// The whole chapter run headless from the built data: the scenes in order, the rows they
// meet, the beat flicker's exchanges, and the end on the greetings in the font's colours;
// and each of the chapter's own pictures missing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/trace.h"
#include "tests/e2e/run.h"
#include "tests/support/trace_reader.h"

namespace chapter2_test {
namespace {

namespace fs = std::filesystem;
using test_support::TraceLine;

constexpr const char* Swap = "swap_screen_and_buffer";

std::vector<std::string> expected_sequence() {
    return {"set_mode:19",
            "music_init:pyton.mod",
            "music_play",
            "scene:larch",
            "load_font",
            "show_chapter_two_page",
            "wait_row_33",
            "fade_out",
            "scene:flicker",
            "clear_screen",
            "fade_out",
            "show_rlp_picture:sinist.rlp",
            "fade_in",
            "load_raw_to_buffer:sinist2.pic",
            "run_beat_flicker",
            "scene:slide",
            "load_raw_to_buffer:kez.pic",
            "run_overlay_slide",
            "scene:window",
            "show_rlp_picture:sinmad.rlp",
            "slide_window_down",
            "scene:strip",
            "erase_high_colours",
            "show_mad_strip",
            "run_swap_flicker",
            "scene:roll",
            "load_raw_to_buffer:lab.pic",
            "roll_in_picture",
            "wait_pattern_end",
            "fade_out",
            "clear_screen",
            "scene:greetings",
            "load_font",
            "run_greetings",
            "music_stop",
            "exit"};
}

std::string hash_of(const std::uint8_t* bytes, std::size_t n) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(machine::fnv1a64(bytes, n)));
    return text;
}

std::size_t index_of(const std::vector<TraceLine>& lines, const std::string& name) {
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const TraceLine& t) { return t.step() == name; });
    return static_cast<std::size_t>(it - lines.begin());
}

TEST(ChapterTwoRun, PlaysItsScenesInOrderInStepWithTheMusicAndEndsOnTheGreetings) {
    e2e::TempDir scratch("chapter2_run");
    const fs::path trace = scratch.path / "t.jsonl";
    const e2e::Result r = e2e::run("'" + e2e::bin("chapter2") + "' --headless --data '" DEMO_DATA_DIR "' --trace '" +
                                       trace.string() + "'",
                                   scratch.path);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<TraceLine> lines = test_support::read_trace(trace);
    ASSERT_FALSE(lines.empty());

    std::vector<std::string> seen;
    for (const TraceLine& t : lines)
        if (t.op != Swap) seen.push_back(t.step());
    ASSERT_EQ(seen, expected_sequence());

    const TraceLine& heading_end = lines[index_of(lines, "wait_row_33")];
    EXPECT_GE(heading_end.row(), 33);

    // The beat flicker: the second picture on rows with bit 1 set, the first on the others,
    // for most of a pattern; it ends on a new pattern with "sinist.rlp" back on the Screen.
    const std::size_t flicker_from = index_of(lines, "load_raw_to_buffer:sinist2.pic");
    const std::size_t flicker_to = index_of(lines, "run_beat_flicker");
    const TraceLine& sinist = lines[index_of(lines, "show_rlp_picture:sinist.rlp")];
    EXPECT_LT(lines[flicker_to].row(), 4);
    EXPECT_EQ(lines[flicker_to].screen, sinist.screen);
    const std::size_t exchanges = flicker_to - flicker_from - 1;
    for (std::size_t i = flicker_from + 1; i < flicker_to; ++i) {
        ASSERT_EQ(lines[i].op, Swap);
        const bool second_shown = (i - flicker_from) % 2 == 1;
        EXPECT_EQ((lines[i].row() & 2) != 0, second_shown) << "exchange " << i - flicker_from << " at " << lines[i].pos;
        EXPECT_EQ(lines[i].screen == sinist.screen, !second_shown);
    }
    EXPECT_GE(exchanges, 12u);
    EXPECT_GE(lines[flicker_to].t_us - lines[flicker_from].t_us, 4'000'000u);

    // The strip flicker ends as it began, on the strip.
    const std::size_t strip = index_of(lines, "show_mad_strip");
    const std::size_t strip_end = index_of(lines, "run_swap_flicker");
    EXPECT_EQ(strip_end - strip - 1, 50u);
    EXPECT_EQ(lines[strip_end].screen, lines[strip].screen);

    const auto last_wait = std::find_if(lines.rbegin(), lines.rend(), [](const TraceLine& t) { return t.op == "wait_pattern_end"; });
    EXPECT_GE(last_wait->row(), 61);

    // The end: graphics mode, the font's colours on, the greetings still on the Screen.
    std::ifstream font(DEMO_DATA_DIR "/intro.fnt", std::ios::binary);
    const std::vector<std::uint8_t> fnt{std::istreambuf_iterator<char>(font), {}};
    ASSERT_GT(fnt.size(), 9u + 768u);
    const std::size_t palette = 9 + (fnt[7] | fnt[8] << 8);
    ASSERT_LE(palette + 768, fnt.size());
    const TraceLine& exit = lines.back();
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(exit.mode, 19);
    EXPECT_EQ(exit.dac, hash_of(fnt.data() + palette, 768));
    EXPECT_EQ(exit.screen, lines[index_of(lines, "run_greetings")].screen);
}

// Without one of its pictures the chapter cannot show its script: it says which file and fails.
TEST(ChapterTwoRun, MissingPictureIsNamedAndEndsWithCodeOne) {
    for (const char* missing : {"sinist2.pic", "kez.pic", "mad.pic", "lab.pic"}) {
        SCOPED_TRACE(missing);
        e2e::TempDir data("chapter2_missing");
        for (const auto& entry : fs::directory_iterator(DEMO_DATA_DIR))
            if (entry.path().filename() != missing) fs::create_symlink(entry.path(), data.path / entry.path().filename());
        const e2e::Result r = e2e::run("'" + e2e::bin("chapter2") + "' --headless --data '" + data.path.string() + "'",
                                       data.path);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace chapter2_test
