// The player: the three chapters in one run, each as its own program plays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "run.h"
#include "tests/support/trace_reader.h"

namespace {

using test_support::TraceLine;

// Where two stretches of trace first differ in what a viewer and a listener could tell apart
// (the operation, the music's position, the display, the time since the stretch began), or
// "" when they agree. Times are traced in whole microseconds, so a chapter that starts within
// a microsecond of the player's clock may round one line a microsecond the other way.
std::string first_difference(const std::vector<TraceLine>& a, std::size_t a_from, std::size_t a_to,
                             const std::vector<TraceLine>& b, std::size_t b_from, std::size_t b_to) {
    if (a_to - a_from != b_to - b_from)
        return std::to_string(a_to - a_from) + " lines against " + std::to_string(b_to - b_from);
    for (std::size_t i = 0; i < a_to - a_from; ++i) {
        const TraceLine& x = a[a_from + i];
        const TraceLine& y = b[b_from + i];
        const auto dx = static_cast<long long>(x.t_us - a[a_from].t_us);
        const auto dy = static_cast<long long>(y.t_us - b[b_from].t_us);
        if (x.step() != y.step() || x.pos != y.pos || x.screen != y.screen || x.dac != y.dac || std::llabs(dx - dy) > 1)
            return "line " + std::to_string(i) + ": " + x.step() + " at " + std::to_string(dx) + " us, position " +
                   std::to_string(x.pos) + " against " + y.step() + " at " + std::to_string(dy) + " us, position " +
                   std::to_string(y.pos);
    }
    return "";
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
        EXPECT_EQ(first_difference(all, starts[c], starts[c + 1], alone, 0, alone.size() - 1), "") << program;
    }
}

TEST(Player, PlaysOneChapterWhenAsked) {
    e2e::TempDir dir("player_one");
    const auto one = run_traced("demo-player", "--chapter 3", dir.path);
    const auto alone = run_traced("chapter3", "", dir.path);
    EXPECT_EQ(first_difference(one, 0, one.size(), alone, 0, alone.size()), "");
    const auto r = e2e::run(e2e::bin("demo-player") + " --headless --chapter 4", dir.path);
    EXPECT_EQ(r.code, 2);
}

// The samples of a WAV the programs wrote: what follows the "data" chunk's header.
std::string wav_samples(const e2e::fs::path& path) {
    const std::string bytes = e2e::slurp(path);
    const auto at = bytes.find("data");
    return at == std::string::npos ? std::string() : bytes.substr(at + 8);
}

TEST(Player, OneWavHoldsEachChaptersMusicInTurnWithTheSilenceBetween) {
    e2e::TempDir dir("player_wav");
    auto run = [&](const std::string& program, const std::string& wav) {
        const auto r = e2e::run("cd '" + std::string(DEMO_DATA_DIR) + "' && '" + e2e::bin(program) +
                                    "' --headless --audio-out '" + (dir.path / wav).string() + "'",
                                dir.path);
        EXPECT_EQ(r.code, 0) << program << ": " << r.err;
        return wav_samples(dir.path / wav);
    };
    const std::string all = run("demo-player", "all.wav");
    std::size_t from = 0;
    for (int c = 1; c <= 3; ++c) {
        const std::string alone = run("chapter" + std::to_string(c), "alone.wav");
        ASSERT_GT(alone.size(), 4096u);
        const auto at = all.find(alone.substr(0, 4096), from);
        ASSERT_NE(at, std::string::npos) << "chapter " << c << " is not in the player's WAV";
        EXPECT_EQ(all.compare(at, alone.size(), alone), 0) << "chapter " << c;
        // Between two chapters only the silence of the mode set and the loading.
        EXPECT_LT(at - from, 44100u * 4 / 10) << "chapter " << c;
        EXPECT_TRUE(std::all_of(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(at),
                                [](char b) { return b == 0; }))
            << "chapter " << c;
        from = at + alone.size();
    }
    EXPECT_EQ(from, all.size());
}

}  // namespace
