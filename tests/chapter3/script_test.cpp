// The script's own waits: the next pattern, and the song position of the closing page.
#include <gtest/gtest.h>

#include <vector>

#include "chapter3/script.h"
#include "fixture.h"

namespace chapter3_test {
namespace {

// Where the song goes after the positions a case gives: far past every target, so that a
// wait that missed its moment ends there instead of hanging.
constexpr std::uint16_t Beyond = 0x3000;

// A song given as the positions it passes through, each held for one row's time.
class ScriptWaitTest : public SceneTest {
protected:
    void play_positions(std::vector<std::uint16_t> positions) {
        const std::uint64_t start = machine::now_ps();
        script_music([start, positions](std::uint64_t now) {
            const std::size_t i = static_cast<std::size_t>((now - start) / RowPs);
            return i < positions.size() ? positions[i] : Beyond;
        });
    }
};

TEST_F(ScriptWaitTest, WaitNextPatternReturnsWhenTheRowIsSixtyOrLess) {
    play_positions({0x013D, 0x013E, 0x013F, 0x0200, 0x0201});
    chapter3::wait_next_pattern();
    EXPECT_EQ(position_now(), 0x0200);
    play_positions({0x0105});
    chapter3::wait_next_pattern();
    EXPECT_EQ(position_now(), 0x0105);
}

TEST_F(ScriptWaitTest, ClosingPositionWaitLooksAtTheHighByteAndEndsWhenTheSongGoesBack) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> song;
        std::uint16_t ends_on;
    };
    const std::vector<Case> cases = {
        {"position 4 row 63 waits, position 5 row 0 ends", {0x043E, 0x043F, 0x0500, 0x0501}, 0x0500},
        {"already past it", {0x0612}, 0x0612},
        // A song of three positions starts again before it ever reaches position 5.
        {"the song goes back", {0x0230, 0x023F, 0x0000, 0x0001}, 0x0000},
        {"a jump back within the pattern", {0x0310, 0x0311, 0x0302}, 0x0302},
    };
    for (const Case& c : cases) {
        play_positions(c.song);
        chapter3::wait_song_position();
        EXPECT_EQ(position_now(), c.ends_on) << c.what;
    }
}

}  // namespace
}  // namespace chapter3_test
