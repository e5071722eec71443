// The whole chapter run headless from the built data: scene order, rows, the black end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "machine/trace.h"
#include "tests/support/trace_reader.h"

namespace chapter1_test {
namespace {

using test_support::read_trace;
using test_support::TraceLine;

// What the script does, as the trace shows it: a name, or name:argument. Each scene's
// marker comes before its first operation.
std::vector<std::string> expected_sequence() {
    // The music is started once, ahead of the first scene marker, and plays on under the whole
    // chapter until the last scene stops it.
    std::vector<std::string> s = {"set_mode:19", "music_init:urlamma.mod", "music_play", "scene:feldex", "clear_screen"};
    auto add = [&s](std::initializer_list<const char*> ops) { s.insert(s.end(), ops.begin(), ops.end()); };
    // The ending shared by scenes that hold their picture until the pattern runs out. Scenes
    // driven by an effect have no wait_pattern_end and spell out their own ending.
    const auto close = {"wait_pattern_end", "fade_out", "clear_screen"};
    add({"show_rlp_picture:feldx.rlp", "fade_in"});
    add(close);
    add({"scene:presents", "load_font", "show_title_page:1"});
    add(close);
    add({"scene:logo", "show_rlp_picture:logo.rlp", "fade_in"});
    add(close);
    add({"scene:title", "load_font", "show_title_page:2"});
    add(close);
    add({"scene:sprite", "show_rlp_picture:an1_bg.rlp", "fade_in", "wait_row:10", "load_raw_to_buffer:an1.pic", "sprite_pass"});
    add(close);
    add({"scene:code", "load_font", "show_title_page:3"});
    add(close);
    add({"scene:drops", "drifting_drops", "fade_out", "clear_screen"});
    add({"scene:design", "load_font", "show_title_page:4"});
    add(close);
    add({"scene:stars", "show_rlp_picture:skoda_be.rlp", "fade_in", "starfield", "fade_out", "clear_screen"});
    add({"scene:music", "load_font", "show_title_page:5"});
    add(close);
    // No clear_screen follows this fade, so the black it leaves is what the chapter ends on.
    add({"scene:flashes", "show_rlp_picture:park.rlp", "fade_in", "beat_flashes", "fade_out", "music_stop", "exit"});
    return s;
}

TEST(ScriptRun, ChapterOneRunsItsScenesInOrderOnTheMusicAndEndsBlack) {
    // The process id keeps test runs going on at the same time from writing to one another's
    // trace.
    const auto trace = std::filesystem::temp_directory_path() / ("chapter1_run_" + std::to_string(::getpid()) + ".jsonl");
    const std::string command = "cd '" + std::string(DEMO_DATA_DIR) + "' && '" + DEMO_BIN_DIR +
                                "/chapter1' --headless --trace '" + trace.string() + "' > /dev/null";
    const int status = std::system(command.c_str());
    // The exit code can be read from the status only if the shell ended normally, so this has to
    // stop the test first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto lines = read_trace(trace);
    std::filesystem::remove(trace);
    ASSERT_FALSE(lines.empty());

    std::vector<std::string> seen;
    for (const TraceLine& t : lines) {
        seen.push_back(t.step());
        if (t.op == "wait_pattern_end") {
            EXPECT_GE(t.row(), 61) << "wait_pattern_end at position " << t.pos;
        }
        // These effects take the place of wait_pattern_end in their scenes, so they meet the same
        // bound: above 60 means row 61 or later.
        if (t.op == "drifting_drops" || t.op == "starfield" || t.op == "beat_flashes") {
            EXPECT_GT(t.row(), 60) << t.op << " at position " << t.pos;
        }
        // Only a lower bound, since the row may already be past 10 when the wait is reached.
        if (t.op == "wait_row") {
            EXPECT_GE(t.row(), 10) << "wait_row at position " << t.pos;
        }
    }
    EXPECT_EQ(seen, expected_sequence());

    const std::array<std::uint8_t, 768> black{};
    // Sixteen hex digits and the closing zero. The format pads with zeros on the left, so the text
    // can be compared directly with the trace's.
    char black_hash[17];
    std::snprintf(black_hash, sizeof black_hash, "%016llx",
                  static_cast<unsigned long long>(machine::fnv1a64(black.data(), black.size())));
    // Searched from the back, because nearly every scene has a fade_out and only the final one
    // decides how the chapter ends.
    const auto last_fade = std::find_if(lines.rbegin(), lines.rend(), [](const TraceLine& t) { return t.op == "fade_out"; });
    ASSERT_NE(last_fade, lines.rend());
    EXPECT_EQ(last_fade->dac, black_hash);
    EXPECT_EQ(lines.back().op, "exit");
    EXPECT_EQ(lines.back().code, 0);
}

}  // namespace
}  // namespace chapter1_test
