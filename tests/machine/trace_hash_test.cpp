// The trace's hashes of display memory, the colour table and text memory are kept between
// lines and made again only after a write changed the memory: every way of writing must be
// seen, or a line shows the memory as it was before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "machine/dac.h"
#include "machine/display.h"
#include "machine/host.h"
#include "tests/support/silent_host.h"
#include "machine/text_screen.h"
#include "machine/trace.h"
#include "machine/vram.h"
#include "tests/support/display_access.h"
#include "tests/support/trace_reader.h"

namespace {

using namespace machine;

std::string hex(std::uint64_t h) {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
    return s;
}

class TraceHash : public ::testing::Test {
protected:
    void SetUp() override {
        set_host(&host_);
        set_machine_profile(MachineProfile{}, 1.0);
        reset_clock();
        reset_display();
        path_ = std::filesystem::temp_directory_path() /
                ("trace_hash_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl");
    }
    void TearDown() override {
        trace_close();
        std::filesystem::remove(path_);
        set_host(nullptr);
        reset_clock();
    }
    // The trace's lines around `write`, made in `mode` after `prepare`: one before it, one after.
    std::vector<test_support::TraceLine> around(VideoMode mode, const std::function<void()>& prepare,
                                                const std::function<void()>& write) {
        set_video_mode(mode);
        if (prepare) prepare();
        EXPECT_TRUE(trace_open(path_.string()));
        trace("before");
        // From a sync point: a run of writes is then one piece, not ended by the write that
        // reaches the next one and goes alone.
        reset_clock();
        write();
        trace("after");
        EXPECT_TRUE(trace_close());
        return test_support::read_trace(path_);
    }
    test_support::SilentHost host_;
    std::filesystem::path path_;
};

static DisplayState& kept_display() {
    static DisplayState kept;
    return kept;
}

TEST_F(TraceHash, EveryWayOfWritingIsSeenByTheNextLine) {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(3000);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i % 13 + 1);
        return b;
    }();
    struct Case {
        const char* name;
        VideoMode mode;
        std::function<void()> write;
        std::function<void()> prepare = nullptr;
    };
    // Every memory away from what a mode set or a reset leaves.
    const auto scribble = [] {
        poke(0, 5);
        text_poke(0, 'x');
        dac_select(0);
        dac_write(33);
    };
    const Case cases[] = {
        {"poke", VideoMode::Graphics, [] { poke(100, 7); }},
        {"poke4", VideoMode::Graphics, [] { poke4(ScreenBytes - 2, 0x01020304); }},
        {"poke_run", VideoMode::Graphics,
         [] { poke_run(10, bytes.data(), 2000, [](std::size_t i) { return i % 3 != 0; }); }},
        {"fill", VideoMode::Graphics, [] { fill(0, ScreenBytes, 9); }},
        {"write_block", VideoMode::Graphics, [] { write_block(500, bytes.data(), 3000); }},
        {"write_units", VideoMode::Graphics, [] { write_units(63000, bytes.data(), 3000); }},
        {"write_masked", VideoMode::Graphics, [] { write_masked(0, bytes.data(), 3000); }},
        {"dac_write", VideoMode::Graphics,
         [] {
             dac_select(3);
             dac_write(1);
         }},
        {"dac_write_run", VideoMode::Graphics,
         [] {
             dac_select(0);
             dac_write_run(bytes.data(), PaletteBytes);
         }},
        {"text_poke", VideoMode::Text, [] { text_poke(2, 'x'); }},
        {"set_video_mode to graphics", VideoMode::Graphics, [] { set_video_mode(VideoMode::Graphics); }, scribble},
        {"set_video_mode to text", VideoMode::Text, [] { set_video_mode(VideoMode::Text); }, scribble},
        {"reset_display", VideoMode::Text, [] { reset_display(); }, scribble},
        {"a test's own picture", VideoMode::Graphics, [] { test_support::window_for_tests()[0] = 1; }},
        // A chapter played again puts back the display it found at its first start.
        {"restore_display", VideoMode::Text, [] { restore_display(kept_display()); },
         [scribble] {
             save_display(kept_display());
             scribble();
         }},
    };
    for (const Case& c : cases) {
        // Something to change away from, in every memory, before the first line.
        reset_display();
        const auto lines = around(c.mode, c.prepare, c.write);
        ASSERT_EQ(lines.size(), 2u) << c.name;
        const auto& after = lines[1];
        EXPECT_EQ(after.screen, hex(fnv1a64(window_view().data(), ScreenBytes))) << c.name;
        EXPECT_EQ(after.dac, hex(fnv1a64(dac_view().data(), PaletteBytes))) << c.name;
        if (after.mode == 3) {
            EXPECT_EQ(after.text, hex(fnv1a64(text_view().data(), TextBytes))) << c.name;
        }
        // And the write did change something, or the case shows nothing.
        const auto& before = lines[0];
        EXPECT_TRUE(after.screen != before.screen || after.dac != before.dac || after.text != before.text) << c.name;
    }
}

TEST_F(TraceHash, AMemoryChangedBackAndForthBetweenTwoLinesHashesAsItEnds) {
    const auto lines = around(VideoMode::Graphics, nullptr, [] {
        poke(5, 1);
        poke(5, 0);
        dac_select(0);
        dac_write(20);
        dac_select(0);
        dac_write(0);
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].screen, lines[0].screen);
    EXPECT_EQ(lines[1].dac, lines[0].dac);
}

// A picture shown again is known by its bytes, not taken for one that only looks alike: the
// pictures come back in turn, past how many are kept, and some differ from another in the
// last byte alone or in the first.
TEST_F(TraceHash, APictureShownAgainHashesAsItIs) {
    set_video_mode(VideoMode::Graphics);
    const auto show = [](int picture) {
        fill(0, ScreenBytes, static_cast<std::uint8_t>(picture / 4));
        if (picture % 4 == 1) poke(ScreenBytes - 1, 0xEE);
        if (picture % 4 == 2) poke(0, 0xEE);
        if (picture % 4 == 3) poke(ScreenBytes / 2, 0xEE);
    };
    // Back and forth between a few, then through many, then the first few again.
    std::vector<int> order = {0, 1, 0, 2, 1, 0, 3, 3, 1};
    for (int p = 4; p < 30; ++p) order.push_back(p);
    for (int p : {0, 1, 2, 29, 28, 0}) order.push_back(p);
    ASSERT_TRUE(trace_open(path_.string()));
    std::vector<std::string> wanted;
    for (int p : order) {
        show(p);
        trace("shown");
        wanted.push_back(hex(fnv1a64(window_view().data(), ScreenBytes)));
    }
    ASSERT_TRUE(trace_close());
    const auto lines = test_support::read_trace(path_);
    ASSERT_EQ(lines.size(), wanted.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].screen, wanted[i]) << "line " << i << ", picture " << order[i];
}

// The hash itself, against FNV-1a's published values and a long input.
TEST(Fnv1a64, GivesTheStandardValues) {
    const std::string empty, a = "a", foobar = "foobar";
    EXPECT_EQ(fnv1a64(nullptr, 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64(reinterpret_cast<const std::uint8_t*>(a.data()), a.size()), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64(reinterpret_cast<const std::uint8_t*>(foobar.data()), foobar.size()), 0x85944171f73967e8ull);
    std::vector<std::uint8_t> long_input(ScreenBytes);
    for (std::size_t i = 0; i < long_input.size(); ++i) long_input[i] = static_cast<std::uint8_t>(i * 31 + i / 320);
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : long_input) h = (h ^ b) * 0x100000001b3ull;
    EXPECT_EQ(fnv1a64(long_input.data(), long_input.size()), h);
}

}  // namespace
