// The whole chapter run headless from the built data: scene order, rows, screens, the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "machine/trace.h"
#include "tests/support/trace_reader.h"

namespace chapter3_test {
namespace {

using test_support::TraceLine;

// Sixteen hex digits with leading zeros, plus the terminator, fill the 17 chars exactly. The tests
// compare this string with the trace's hashes as text, so its width, padding and lower case must
// stay as they are.
std::string hash_text(const std::uint8_t* bytes, std::size_t count) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(machine::fnv1a64(bytes, count)));
    return text;
}

// The hash of a screen file's 4000 bytes, as the trace writes text memory's.
std::string screen_file_hash(const std::string& name) {
    std::ifstream in(std::string(DEMO_DATA_DIR) + "/" + name, std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // Exactly 4000 bytes are hashed whatever the file's length: a longer file is cut and a shorter
    // one filled with zeros. A file that cannot be opened gives no bytes and so hashes as 4000
    // zeros.
    bytes.resize(4000, 0);
    return hash_text(bytes.data(), bytes.size());
}

// What the script does, as the trace shows it; the mouth's frames are looked at on their own.
std::vector<std::string> expected_sequence() {
    // Entries are whole steps, the operation with its argument after a colon, except
    // "print_string", which the comparing loop reduces to its bare operation.
    return {"set_mode:19", "music_init:lammer2.mod", "music_play", "scene:timbura", "clear_screen",
            "load_font", "show_chapter_three_page:1",
            "wait_pattern_end", "fade_out", "fade_in", "clear_screen",
            "scene:portrait", "show_rlp_picture:ulve.rlp", "fade_in", "run_mouth_animation", "fade_out", "wait_pattern_end",
            "scene:boot", "set_mode:3", "show_txp_screen:boot.txp", "show_boot_screen", "wait_next_pattern", "wait_pattern_end",
            "scene:commands", "type_key:l", "type_key:i", "type_key:s", "type_key:t", "print_string", "print_bad_command",
            "type_key:m", "type_key:e", "type_key:m",
            "set_mode:3", "show_txp_screen:mem.txp", "show_mem_screen", "type_dos_commands",
            "wait_pattern_end", "scene:infonc", "show_txp_screen:infonc.txp", "wait_next_pattern", "wait_pattern_end",
            "scene:closing", "set_mode:19", "clear_screen", "wait_song_position:5", "load_font", "show_chapter_three_page:2",
            "wait_pattern_end", "fade_out", "music_stop", "exit"};
}

// The chapter is run once for the whole suite and its tests only read the shared trace, so they
// can run in any order or alone.
class ChapterThreeRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes running at the same time from writing to one
        // another's trace.
        const auto path = std::filesystem::temp_directory_path() / ("chapter3_run_" + std::to_string(::getpid()) + ".jsonl");
        // No --data is passed here, so the program is started from inside the data folder. Only
        // standard output is dropped; error messages still reach the test log.
        const std::string command = "cd '" + std::string(DEMO_DATA_DIR) + "' && '" + DEMO_BIN_DIR +
                                    "/chapter3' --headless --trace '" + path.string() + "' > /dev/null";
        const int status = std::system(command.c_str());
        // The value from system is a wait status, not an exit code, so it has to be unpacked. It
        // becomes -1 when there was no normal exit, which cannot be mistaken for success.
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        trace = test_support::read_trace(path);
        std::filesystem::remove(path);
    }

    // Finds the earliest line with this step, argument included. A missing step throws, which
    // fails the calling test with the step's name instead of reading past the end of the trace.
    // The reference points into the shared trace.
    static const TraceLine& first(const std::string& step) {
        auto it = std::find_if(trace.begin(), trace.end(), [&](const TraceLine& t) { return t.step() == step; });
        if (it == trace.end()) throw std::runtime_error(step + " is not in the trace");
        return *it;
    }
    // Matches the operation alone, so "draw_mouth_frame" collects both frames, in the order of the
    // trace.
    static std::vector<TraceLine> all(const std::string& op) {
        std::vector<TraceLine> out;
        std::copy_if(trace.begin(), trace.end(), std::back_inserter(out), [&](const TraceLine& t) { return t.op == op; });
        return out;
    }
    // Each time is converted before the subtraction, so a line b earlier than a gives a negative
    // number and not a huge unsigned one.
    static double seconds_between(const TraceLine& a, const TraceLine& b) { return (double(b.t_us) - double(a.t_us)) / 1e6; }

    static inline int exit_status = -1;
    static inline std::vector<TraceLine> trace;
};

TEST_F(ChapterThreeRun, RunsItsScenesInOrderAndEndsBlackInGraphicsMode) {
    EXPECT_EQ(exit_status, 0);
    std::vector<std::string> seen;
    for (const TraceLine& t : trace)
        if (t.op != "draw_mouth_frame") seen.push_back(t.op == "print_string" ? t.op : t.step());
    EXPECT_EQ(seen, expected_sequence());

    const std::array<std::uint8_t, 768> black{};
    // The search runs backwards because the chapter fades out several times and only the last fade
    // is the ending. Its palette must be 256 colours of three zero bytes.
    const auto last_fade = std::find_if(trace.rbegin(), trace.rend(), [](const TraceLine& t) { return t.op == "fade_out"; });
    ASSERT_NE(last_fade, trace.rend());
    EXPECT_EQ(last_fade->dac, hash_text(black.data(), black.size()));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().code, 0);
    EXPECT_EQ(trace.back().mode, 19);
}

TEST_F(ChapterThreeRun, WaitsEndOnTheRowsTheyWaitFor) {
    // Holds the position of the latest pattern end, with the song position in the high byte. If
    // that wait ended on 0x013D, the following wait_next_pattern must end in song position 2, on
    // row 60 or lower.
    unsigned last_pattern_end = 0;
    for (const TraceLine& t : trace) {
        if (t.op == "wait_pattern_end") {
            EXPECT_GE(t.row(), 61) << "at " << t.pos;
            last_pattern_end = t.pos;
        }
        if (t.op == "wait_next_pattern") {
            EXPECT_LE(t.row(), 60) << "at " << t.pos;
            EXPECT_EQ(t.song_position(), (last_pattern_end >> 8) + 1) << "at " << t.pos;
        }
    }
    EXPECT_GE(first("show_chapter_three_page:2").song_position(), 5);
}

TEST_F(ChapterThreeRun, TheMouthAlternatesAndEndsOnRow52WithFrameOne) {
    const auto frames = all("draw_mouth_frame");
    ASSERT_GE(frames.size(), 4u);
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].arg, i % 2 == 0 ? "0" : "1") << "frame " << i;
    const TraceLine& end = first("run_mouth_animation");
    // Rows 50 and 51 have bit 1 set and show frame 1. Row 52 is the first above 50 with the bit
    // clear, so the animation stops there before frame 0 is drawn again.
    EXPECT_EQ(end.row(), 52);
    EXPECT_EQ(frames.back().arg, "1");
    // Bit 1 of the row picks the frame: 1 while it is set, 0 while it is clear. The first
    // frame 0 is drawn on whatever row the scene starts.
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ((frames[i].row() & 2) != 0, frames[i].arg == "1") << "at row " << int(frames[i].row());
}

TEST_F(ChapterThreeRun, TextScreensAreTheFilesCellForCellWithTheCallersCursor) {
    struct Case {
        const char* step;
        const char* file;
        const char* cursor;
    };
    // The boot and mem screens are checked on the step that follows their show_txp_screen, while
    // infonc has no such step and is checked on show_txp_screen itself.
    for (const Case& c : {Case{"show_boot_screen", "boot.txp", "15,4"}, Case{"show_mem_screen", "mem.txp", "16,4"},
                          Case{"show_txp_screen:infonc.txp", "infonc.txp", "23,4"}}) {
        const TraceLine& t = first(c.step);
        EXPECT_EQ(t.mode, 3) << c.step;
        EXPECT_EQ(t.text, screen_file_hash(c.file)) << c.step;
        EXPECT_EQ(t.cursor, c.cursor) << c.step;
    }
}

TEST_F(ChapterThreeRun, KeysFallTwoRowsApartFromThePatternsEnd) {
    std::vector<int> rows;
    for (const TraceLine& t : trace)
        if (t.op == "type_key" || t.op == "print_string" || t.op == "show_mem_screen") rows.push_back(t.row());
    // "list" on 61, 62, 0, 2; the refusal on 4; "mem" on 10, 12, 14; the mem screen on 16.
    EXPECT_EQ(rows, (std::vector<int>{61, 62, 0, 2, 4, 10, 12, 14, 16}));
    EXPECT_EQ(first("print_bad_command").cursor, "18,4");
}

TEST_F(ChapterThreeRun, TheMouthMovesForSecondsAndTheBlackBeforeTheEndIsShort) {
    const auto picture_up = std::find_if(trace.begin(), trace.end(), [](const TraceLine& t) { return t.op == "draw_mouth_frame"; });
    ASSERT_NE(picture_up, trace.end());
    EXPECT_GE(seconds_between(*picture_up, first("run_mouth_animation")), 3.0);
    // The screen is cleared several times, so the search from the back picks the clear that opens
    // the closing scene.
    const auto black_from = std::find_if(trace.rbegin(), trace.rend(), [](const TraceLine& t) { return t.op == "clear_screen"; });
    ASSERT_NE(black_from, trace.rend());
    EXPECT_LT(seconds_between(*black_from, first("wait_song_position:5")), 2.0);
}

// A song of three positions comes round again before it reaches position 5: the wait for the
// closing page ends when the song goes back, and the chapter plays to its end.
TEST(ChapterThreeShortSong, ClosingWaitEndsWhenTheSongComesRound) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("chapter3_short_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Everything but the music is linked. A link named lammer2.mod could let the build below write
    // through it into the real data folder.
    for (const auto& entry : fs::directory_iterator(DEMO_DATA_DIR))
        if (entry.path().filename() != "lammer2.mod") fs::create_symlink(entry.path(), folder / entry.path().filename());
    // The temporary stream is closed at the end of this statement, so the score is complete on
    // disk before demotool reads it. The song has positions 0 to 2 only.
    std::ofstream(folder / "short.score") << "title \"short\"\n"
                                             "instrument 1 kick \"kick\" at=C-3 start=130 end=44 decay=160 length=300 volume=50\n"
                                             "define K C-3@1\n"
                                             "track beat\n  K . . . K . . . K . . . K . . .  |\n"
                                             "pattern p beat*4 - - -\n"
                                             "song p p p\n";
    const std::string bin = DEMO_BIN_DIR;
    const std::string dir = folder.string();
    // The chapter starts only if the build succeeds, and a failed build shows up in the exit code
    // checked below. The trace lies beside the folder, not in it, so it needs its own removal.
    const std::string command = "'" + bin + "/demotool' mod build '" + dir + "/short.score' '" + dir + "/lammer2.mod' > /dev/null && '" +
                                bin + "/chapter3' --headless --data '" + dir + "' --trace '" + dir + ".jsonl' > /dev/null";
    const int status = std::system(command.c_str());
    // The trace is read and the files are deleted before the first assertion, since a failing
    // ASSERT leaves the test at once.
    const auto trace = test_support::read_trace(dir + ".jsonl");
    fs::remove(dir + ".jsonl");
    fs::remove_all(folder);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto wait = std::find_if(trace.begin(), trace.end(), [](const TraceLine& t) { return t.op == "wait_song_position"; });
    ASSERT_NE(wait, trace.end());
    EXPECT_EQ(wait->pos, 0u) << "the wait ends on the song's first row, as it starts again";
    ASSERT_NE(std::next(wait, 2), trace.end());
    // Two lines after the wait, past load_font, comes the closing page.
    EXPECT_EQ(std::next(wait, 2)->step(), "show_chapter_three_page:2");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().code, 0);
}

}  // namespace
}  // namespace chapter3_test
