// The real-time pace on a clock the test moves by hand: sleeps, the lag cap, pauses, the stop.
#include "host/pacing.h"

#include <gtest/gtest.h>

#include <chrono>

#include "machine/clock.h"
#include "machine/stop.h"

namespace host {

using namespace machine;
namespace {

using std::chrono::milliseconds;

// Time stands still here until a test moves it, so nothing really sleeps: Pacing is given this as
// its clock and answers with time points, which the tests compare exactly. The current time is one
// static value shared by every Pacing, so each test sets it before making its own.
struct FakeClock {
    using rep = std::chrono::nanoseconds::rep;
    using period = std::chrono::nanoseconds::period;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<FakeClock>;
    static constexpr bool is_steady = true;
    static time_point now() { return now_; }
    static inline time_point now_{};
};

class PacingTest : public ::testing::Test {
protected:
    // Well away from the clock's zero, so that a default time_point can stand for "no sleep"
    // without equalling a real answer.
    void SetUp() override { FakeClock::now_ = FakeClock::time_point(std::chrono::seconds(1000)); }
    static void pass(milliseconds d) { FakeClock::now_ += d; }
    static FakeClock::time_point start() { return FakeClock::time_point(std::chrono::seconds(1000)); }
};

constexpr std::uint64_t ms_ps(std::uint64_t ms) { return ms * PicosPerMilli; }

TEST_F(PacingTest, SleepsUntilVirtualTimeIsDueButNotForTheSlack) {
    Pacing<FakeClock> pace;
    struct Case {
        int wall_ms;
        std::uint64_t virtual_ms;
        bool sleeps;
    };
    // With the wall at 0, 1 ms ahead is within the slack and 2 ms is not. In the last case virtual
    // time is already 50 ms overdue.
    for (const Case& c : {Case{0, 300, true}, Case{0, 1, false}, Case{0, 2, true}, Case{200, 150, false}}) {
        FakeClock::now_ = start() + milliseconds(c.wall_ms);
        const auto until = pace.sleep_until(ms_ps(c.virtual_ms));
        EXPECT_EQ(until.has_value(), c.sleeps) << c.wall_ms << " ms wall, " << c.virtual_ms << " ms virtual";
        EXPECT_EQ(until.value_or(FakeClock::time_point{}), c.sleeps ? start() + milliseconds(c.virtual_ms) : FakeClock::time_point{});
    }
}

TEST_F(PacingTest, FallingBehindByMoreThanTheLagCapStartsThePaceAfresh) {
    struct Case {
        int behind_ms;
        bool lost;  // what the host says of the time behind
        bool afresh;
    };
    // Virtual 10 ms is due at start + 10 ms, so the wall stands at 110, 111 and 310 ms. Exactly
    // 100 behind is still within the cap; past it, the pace starts afresh only if the host calls
    // the time lost.
    for (const Case& c : {Case{100, true, false}, Case{101, true, true}, Case{300, false, false}}) {
        FakeClock::now_ = start();
        Pacing<FakeClock> pace;
        pass(milliseconds(10 + c.behind_ms));
        bool asked = false;
        // The comma notes that the question was put, then answers it with the case's own value.
        EXPECT_FALSE(pace.sleep_until(ms_ps(10), [&] { return asked = true, c.lost; }));
        EXPECT_EQ(asked, c.behind_ms > 100) << "asked only past the cap";
        // 50 ms of virtual time later: due 50 ms from now when started afresh, long ago if not.
        const auto due = c.afresh ? FakeClock::now() + milliseconds(50) : start() + milliseconds(60);
        // For 101 behind, virtual 10 ms now belongs to wall 111, so virtual 60 is due at 161
        // instead of 60.
        EXPECT_EQ(pace.due(ms_ps(60)), due) << c.behind_ms;
    }
}

TEST_F(PacingTest, APauseMovesThePaceOnByItsLength) {
    Pacing<FakeClock> pace;
    pass(milliseconds(100));
    const auto began = pace.pause_began();
    pass(milliseconds(400));
    pace.pause_ended(began);
    // The pause lasted from 100 to 500 ms, so everything due moves on by 400: 300 becomes 700.
    EXPECT_EQ(pace.due(ms_ps(300)), start() + milliseconds(700));
    // What the music heard at a wall time stands for in virtual time moves with it.
    EXPECT_EQ(pace.virtual_at(start() + milliseconds(650), 0), ms_ps(250));
    // Wall 650 gives 250 as above, which is raised to the 260 passed as now.
    EXPECT_EQ(pace.virtual_at(start() + milliseconds(650), ms_ps(260)), ms_ps(260)) << "never before now";
    // The anchor has moved to wall 400, so 300 lies before it; the answer stops at zero, as
    // unsigned picoseconds cannot go below.
    EXPECT_EQ(pace.virtual_at(start() + milliseconds(300), 0), 0u) << "before the anchor";
}

TEST_F(PacingTest, ANewProgramsClockIsAnchoredWhereItStarts) {
    Pacing<FakeClock> pace;
    pass(milliseconds(50));
    // Virtual 500 is tied to wall 50, so virtual 520 is due 20 ms later, at 70.
    pace.reanchor(ms_ps(500));
    EXPECT_FALSE(pace.before_anchor(ms_ps(500)));
    EXPECT_TRUE(pace.before_anchor(ms_ps(2)));
    EXPECT_EQ(pace.due(ms_ps(520)), start() + milliseconds(70));
}

TEST_F(PacingTest, AStopIsThrownOnce) {
    Pacing<FakeClock> pace;
    EXPECT_NO_THROW(pace.end_if_stopped(false));
    // Caught by hand rather than with EXPECT_THROW so that the exit code can be checked too.
    try {
        pace.end_if_stopped(true);
        FAIL() << "no end after a stop";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.code, 0);
    }
    EXPECT_NO_THROW(pace.end_if_stopped(true)) << "the orderly end passes sync points of its own";
}

TEST(NextSyncPoint, ComesAtTheNextPictureOrTheNextRowWhicheverIsFirst) {
    struct Case {
        // A steady_until at or before now, as with 10 and 3, names no coming row, so the picture
        // at 10 + 16 = 26 decides.
        std::uint64_t steady_until, expected;
    };
    // Now 10 ms, a picture every 16 ms.
    for (const Case& c : {Case{12, 12}, Case{26, 26}, Case{40, 26}, Case{10, 26}, Case{3, 26}})
        EXPECT_EQ(next_sync_point(ms_ps(10), ms_ps(16), ms_ps(c.steady_until)), ms_ps(c.expected)) << c.steady_until;
}

}  // namespace
}  // namespace host
