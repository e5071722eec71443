// The beat flicker's exchanges against the rows, the exchange itself, the colour filter, the
// strip read and the strip flicker.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "chapter2/flicker.h"
#include "machine/trace.h"
#include "scene_fixture.h"

namespace chapter2_test {
namespace {

constexpr std::uint8_t PictureA = 1;  // "sinist.rlp", one colour all over
constexpr std::uint8_t PictureB = 2;  // "sinist2.pic"
constexpr std::uint64_t RowPs = 100 * machine::PicosPerMilli;

struct Poll {
    std::uint16_t position;
    std::uint8_t shown;  // what the Screen showed when the poll was made
};

// Positions given pattern by pattern, one row each 100 ms from the alternation's first poll
// (nothing before it looks at the music).
std::vector<std::uint16_t> rows(std::uint8_t pattern, int first, int last) {
    std::vector<std::uint16_t> p;
    for (int r = first; r <= last; ++r) p.push_back(static_cast<std::uint16_t>(pattern << 8 | r));
    return p;
}
std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FlickerCase {
    const char* what;
    std::vector<std::uint16_t> positions;
    std::uint16_t ends_at;
};

class BeatFlickerTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        write("sinist.rlp", plain_rlp(PictureA));
        write("sinist2.pic", std::vector<std::uint8_t>(machine::ScreenBytes, PictureB));
    }
    std::vector<Poll> play(const std::vector<std::uint16_t>& positions) {
        std::vector<Poll> polls;
        bool started = false;
        std::uint64_t start = 0;
        script_music([&](std::uint64_t now) -> std::uint16_t {
            if (!started) start = now, started = true;
            const std::size_t i = (now - start) / RowPs;
            // Past the case's rows the music plays on through patterns of its own, so that a
            // flicker that misses its end stops on a position no case expects.
            const auto position = i < positions.size() ? positions[i]
                                                       : static_cast<std::uint16_t>(0xFF00 | (i - positions.size()) % 64);
            polls.push_back({position, machine::window_view()[0]});
            return position;
        });
        chapter2::run_beat_flicker();
        return polls;
    }
};

TEST_F(BeatFlickerTest, SecondPictureShowsOnRowsWithBitOneSetUntilANewPatternBegins) {
    const FlickerCase cases[] = {
        {"bit 1 clear at the start", rows(0, 40, 63) + rows(1, 0, 10), 0x0100},
        {"bit 1 already set: the first exchange at once", rows(0, 43, 63) + rows(1, 0, 10), 0x0100},
        {"started on row 0", rows(0, 0, 63) + rows(1, 0, 10), 0x0100},
        {"started on row 1", rows(0, 1, 63) + rows(1, 0, 10), 0x0100},
        {"started on row 2", rows(0, 2, 63) + rows(1, 0, 10), 0x0100},
        {"started on row 3", rows(0, 3, 63) + rows(1, 0, 10), 0x0100},
        {"a jump onto row 3 while the first picture shows", rows(0, 40, 45) + rows(4, 3, 10), 0x0403},
        {"a jump onto row 2 while the first picture shows", rows(0, 41, 42) + rows(0, 44, 45) + rows(7, 2, 10), 0x0702},
    };
    for (const FlickerCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Poll> polls = play(c.positions);
        ASSERT_GE(polls.size(), 2u);
        EXPECT_EQ(polls.back().position, c.ends_at);

        // After every poll but the last, what shows at the next one follows bit 1 of its row.
        int exchanges = 0;
        for (std::size_t i = 0; i + 1 < polls.size(); ++i) {
            const std::uint8_t row = polls[i].position & 0xFF;
            ASSERT_EQ(polls[i + 1].shown, (row & 2) ? PictureB : PictureA) << "after the poll on row " << int(row);
            exchanges += polls[i + 1].shown != polls[i].shown;
        }
        // The last poll ends the scene instead of exchanging, on the first picture.
        EXPECT_EQ(polls.back().shown, PictureA);
        EXPECT_EQ(window()[0], PictureA);
        EXPECT_EQ(window()[machine::ScreenBytes - 1], PictureA);
        EXPECT_EQ(runtime::work_buffer[0], PictureB);
        EXPECT_EQ(runtime::work_buffer[machine::ScreenBytes - 1], PictureB);
        EXPECT_EQ(exchanges % 2, 0);
        EXPECT_GT(exchanges, 0);
    }
}

TEST_F(SceneTest, SwapExchangesScreenAndBufferUnitByUnitAndLeavesTheHiddenWindowAlone) {
    fill_screen(3);
    fill_buffer(5);
    for (std::uint32_t i = machine::ScreenBytes; i < machine::WindowBytes; ++i) window()[i] = 0xEE;
    const Window screen_before = window();
    const runtime::WorkBuffer buffer_before = runtime::work_buffer;
    // A machine on which four single bytes do not cost what one unit does, so that the
    // charge tells how the exchange moved the bytes.
    machine::MachineProfile profile;
    profile.display_byte_ns = 100.0;
    machine::set_machine_profile(profile, 1.0);
    const std::uint64_t start = machine::now_ps();

    chapter2::swap_screen_and_buffer();

    for (std::uint32_t i = 0; i < machine::ScreenBytes; ++i) {
        ASSERT_EQ(window()[i], buffer_before[i]) << i;
        ASSERT_EQ(runtime::work_buffer[i], screen_before[i]) << i;
    }
    for (std::uint32_t i = machine::ScreenBytes; i < machine::WindowBytes; ++i) ASSERT_EQ(window()[i], 0xEE);
    // 16000 units of the Screen read and 16000 written; the buffer is ordinary memory.
    EXPECT_EQ(machine::now_ps() - start, 2 * 16000 * machine::costs().display_unit);
}

TEST_F(SceneTest, EraseHighColoursClearsOnly252To254InTheTop120Rows) {
    for (std::uint32_t i = 0; i < machine::ScreenBytes; ++i) window()[i] = static_cast<std::uint8_t>(i + i / 256);
    const Window before = window();
    chapter2::erase_high_colours();
    for (std::uint32_t y = 0; y < 200; ++y) {
        for (std::uint32_t x = 0; x < Row; ++x) {
            const std::uint8_t was = before[y * Row + x];
            const bool erased = y < 120 && was >= 252 && was <= 254;
            ASSERT_EQ(screen(x, y), erased ? 0 : was) << x << "," << y;
        }
    }
    // The pattern holds every colour in both halves, 255 included.
    EXPECT_EQ(std::count(before.begin(), before.begin() + 120 * Row, 255), std::count(window().begin(), window().begin() + 120 * Row, 255));
}

TEST_F(SceneTest, MadStripKeepsTheScreenInTheBufferAndReadsTheBottom67Rows) {
    struct StripCase {
        std::uint32_t file_bytes;
    };
    for (const StripCase c : {StripCase{21696}, StripCase{30000}, StripCase{300}, StripCase{100}}) {
        SCOPED_TRACE(c.file_bytes);
        const std::vector<std::uint8_t> file = picture(9, c.file_bytes);
        write("mad.pic", file);
        fill_screen(1);
        runtime::work_buffer.fill(0);
        const Window before = window();

        chapter2::show_mad_strip();

        EXPECT_TRUE(std::equal(runtime::work_buffer.begin(), runtime::work_buffer.end(), before.begin()));
        for (std::uint32_t y = 0; y < 200; ++y) {
            for (std::uint32_t x = 0; x < Row; ++x) {
                std::uint8_t expected = before[y * Row + x];
                if (c.file_bytes >= 21696) {
                    // The strip: the file's bytes 256 on, row by row from row 133.
                    if (y >= 133) expected = file[256 + (y - 133) * Row + x];
                } else if (y == 133) {
                    // A short file: its first bytes from (64, 133), then what the second read
                    // got from the left edge of the row.
                    if (x >= 64 && x - 64 < std::min<std::uint32_t>(c.file_bytes, 256)) expected = file[x - 64];
                    if (c.file_bytes > 256 && x < c.file_bytes - 256) expected = file[256 + x];
                }
                ASSERT_EQ(screen(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST_F(SceneTest, SwapFlickerExchanges50TimesAtAFixedPaceAndEndsOnTheStrip) {
    fill_screen(1);
    fill_buffer(2);
    const Window strip = window();
    const runtime::WorkBuffer without = runtime::work_buffer;
    const std::string trace = (folder_ / "t.jsonl").string();
    ASSERT_TRUE(machine::trace_open(trace));
    chapter2::run_swap_flicker();
    machine::trace_close();

    EXPECT_EQ(window(), strip);
    EXPECT_EQ(runtime::work_buffer, without);

    std::vector<std::uint64_t> exchanges;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"op\":\"swap_screen_and_buffer\"") == std::string::npos) continue;
        exchanges.push_back(std::stoull(line.substr(line.find("\"t_us\":") + 7)));
    }
    ASSERT_EQ(exchanges.size(), 50u);
    // Between two exchanges: three step delays and the next exchange itself, nothing else. Each
    // image stays up for a few frames, so the strip is seen to flicker.
    const std::uint64_t gap_ps = 3 * runtime::FadeStepIterations * machine::costs().busy_wait_iteration +
                                 2 * 16000 * machine::costs().display_unit;
    for (std::size_t i = 1; i < exchanges.size(); ++i)
        EXPECT_NEAR(static_cast<double>(exchanges[i] - exchanges[i - 1]), static_cast<double>(gap_ps / machine::PicosPerMicro), 1.0) << i;
}

}  // namespace
}  // namespace chapter2_test
