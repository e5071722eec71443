// Waiting for the end of a pattern against a scripted music position.
#include "fixture.h"
#include "runtime/music.h"

namespace {

constexpr std::uint64_t RowPs = 120 * machine::PicosPerMilli;

class WaitPatternEndTest : public runtime_test::MachineTest {};

// A song of 64-row patterns, starting at the given row of song position 0.
std::uint16_t steady(std::uint64_t now, int first_row) {
    std::uint64_t rows = now / RowPs + first_row;
    return static_cast<std::uint16_t>(((rows / 64) << 8) | (rows % 64));
}

TEST_F(WaitPatternEndTest, ReturnsAsRowSixtyOneStarts) {
    struct Case {
        int first_row;
        std::uint16_t returns_at;
    };
    for (Case c : {Case{0, 61}, Case{10, 61}, Case{60, 61}, Case{61, 61}, Case{63, 63}}) {
        machine::reset_clock();
        script_music([c](std::uint64_t t) { return steady(t, c.first_row); });
        runtime::wait_pattern_end();
        EXPECT_EQ(runtime::music_position(), c.returns_at) << "from row " << c.first_row;
    }
}

TEST_F(WaitPatternEndTest, AlreadyPastSixtyReturnsWithoutWaiting) {
    script_music([](std::uint64_t t) { return steady(t, 62); });
    runtime::wait_pattern_end();
    EXPECT_LT(machine::now_ps(), RowPs);
}

TEST_F(WaitPatternEndTest, PatternBreakRunsOnIntoTheNextPattern) {
    // Position 0 breaks after row 40; position 1 plays all 64 rows.
    script_music([](std::uint64_t t) -> std::uint16_t {
        std::uint64_t rows = t / RowPs;
        if (rows <= 40) return static_cast<std::uint16_t>(rows);
        return static_cast<std::uint16_t>(0x100 | ((rows - 41) % 64));
    });
    runtime::wait_pattern_end();
    EXPECT_EQ(runtime::music_position(), 0x100 | 61);
}

TEST_F(WaitPatternEndTest, SkippedRowsDoNotMakeTheWaitOverrun) {
    // The poll never sees rows 60 or 61: the thresholds are lower bounds.
    script_music([](std::uint64_t t) -> std::uint16_t { return t < 5 * RowPs ? 59 : 62; });
    runtime::wait_pattern_end();
    EXPECT_EQ(runtime::music_position(), 62);
    EXPECT_LT(machine::now_ps(), 6 * RowPs);
}

}  // namespace
