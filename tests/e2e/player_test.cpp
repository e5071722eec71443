// The player: the three chapters in one run, each as its own program plays it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"
#include "tests/support/trace_reader.h"

namespace {

using test_support::TraceLine;

// What a viewer and a listener could tell apart: the operation, the music's position and
// the display, with time counted from the chapter's own start.
struct Seen {
    std::string step;
    unsigned pos;
    std::string screen;
    std::string dac;
    std::uint64_t since_start_us;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> seen(const std::vector<TraceLine>& lines, std::size_t from, std::size_t to) {
    std::vector<Seen> out;
    for (std::size_t i = from; i < to; ++i)
        out.push_back({lines[i].step(), lines[i].pos, lines[i].screen, lines[i].dac, lines[i].t_us - lines[from].t_us});
    return out;
}

std::vector<TraceLine> run_traced(const std::string& program, const std::string& args, const e2e::fs::path& dir) {
    const auto trace = dir / (program + ".jsonl");
    const auto r = e2e::run("cd '" + std::string(DEMO_DATA_DIR) + "' && '" + e2e::bin(program) + "' --headless " + args +
                                " --trace '" + trace.string() + "'",
                            dir);
    EXPECT_EQ(r.code, 0) << program << " " << args << ": " << r.err;
    return test_support::read_trace(trace);
}

TEST(Player, PlaysEachChapterAsItsOwnProgramDoesOneAfterAnother) {
    e2e::TempDir dir("player");
    const auto all = run_traced("demo-player", "", dir.path);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().op, "exit");
    EXPECT_EQ(all.back().code, 0);

    // A chapter's part of the player's trace runs from its mode set to its music_stop.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].op == "music_init") starts.push_back(i - 1);
    ASSERT_EQ(starts.size(), 3u);
    starts.push_back(all.size() - 1);  // the player's exit line
    for (int c = 0; c < 3; ++c) {
        const std::string program = "chapter" + std::to_string(c + 1);
        const auto alone = run_traced(program, "", dir.path);
        ASSERT_FALSE(alone.empty());
        EXPECT_EQ(seen(all, starts[c], starts[c + 1]), seen(alone, 0, alone.size() - 1)) << program;
    }
}

TEST(Player, PlaysOneChapterWhenAsked) {
    e2e::TempDir dir("player_one");
    const auto one = run_traced("demo-player", "--chapter 3", dir.path);
    const auto alone = run_traced("chapter3", "", dir.path);
    EXPECT_EQ(seen(one, 0, one.size()), seen(alone, 0, alone.size()));
    const auto r = e2e::run(e2e::bin("demo-player") + " --headless --chapter 4", dir.path);
    EXPECT_EQ(r.code, 2);
}

}  // namespace
