// The fades: always 64 steps, the lead bytes stepped but never shown, odd levels.
#include <algorithm>
#include <vector>

#include "machine/host.h"
#include "tests/support/silent_host.h"

#include "fixture.h"
#include "machine/display.h"
#include "runtime/palette.h"

namespace {

using runtime::current_palette;
using runtime::target_palette;

// Two global palettes are at work: fade_in counts current_palette up towards target_palette and
// only reads the latter, while fade_out counts target_palette itself down. Each test therefore
// fills target_palette before it fades.
class PaletteTest : public runtime_test::MachineTest {};

std::array<std::uint8_t, 768> shown() { return machine::dac_view(); }

TEST_F(PaletteTest, FadeOutTakesSixtyFourStepsEvenWhenAlreadyBlack) {
    target_palette.fill(0);
    std::uint64_t t0 = machine::now_ps();
    runtime::fade_out();
    std::uint64_t black_fade = machine::now_ps() - t0;

    target_palette.fill(63);
    t0 = machine::now_ps();
    runtime::fade_out();
    std::uint64_t full_fade = machine::now_ps() - t0;

    EXPECT_EQ(black_fade, full_fade);
    const auto& c = machine::costs();
    // A lower bound, because the steps cost time besides their busy wait.
    EXPECT_GE(black_fade, 64u * runtime::FadeStepIterations * c.busy_wait_iteration);
    EXPECT_TRUE(std::all_of(target_palette.begin(), target_palette.end(), [](auto v) { return v == 0; }));
    EXPECT_EQ(shown(), (std::array<std::uint8_t, 768>{}));
}

TEST_F(PaletteTest, FadeInReachesTargetAndLeavesItUntouched) {
    for (std::size_t i = 0; i < target_palette.size(); ++i) target_palette[i] = static_cast<std::uint8_t>(i % 64);
    const auto before = target_palette;
    runtime::fade_in();
    EXPECT_EQ(target_palette, before);
    EXPECT_EQ(current_palette, before);
    const auto dac = shown();
    // Colour byte i comes from palette byte i + 3: entry 0 shows 3, entry 60 shows 63 and entry 61
    // shows 0.
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), before.begin() + 3));
}

TEST_F(PaletteTest, FadeInRightAfterFadeOutStaysBlack) {
    target_palette.fill(40);
    runtime::fade_out();
    // fade_out has left the target all zero, so this fades up to black; a caller who wants a
    // picture must fill the target again first.
    runtime::fade_in();
    EXPECT_EQ(shown(), (std::array<std::uint8_t, 768>{}));
}

TEST_F(PaletteTest, LeadBytesAreSteppedButNeverReachTheColourTable) {
    target_palette.fill(0);
    target_palette[0] = 10;
    target_palette[1] = 20;
    target_palette[2] = 30;
    runtime::fade_in();
    EXPECT_EQ(current_palette[0], 10);
    EXPECT_EQ(current_palette[2], 30);
    EXPECT_EQ(shown(), (std::array<std::uint8_t, 768>{}));
    runtime::fade_out();
    EXPECT_EQ(target_palette[2], 0);
}

TEST_F(PaletteTest, LevelsAboveSixtyThreeAreStillStepped) {
    struct Case {
        std::uint8_t target;
        std::uint8_t after_fade_in;
        std::uint8_t after_fade_out;
    };
    // Each fade moves a level by at most 64, one per step. A target of 70 is reached only as far
    // as 64, and fading out leaves 70 - 64 = 6; 200 leaves 136. 63 arrives after 63 steps and
    // stays there.
    for (Case c : {Case{70, 64, 6}, Case{64, 64, 0}, Case{200, 64, 136}, Case{63, 63, 0}}) {
        target_palette.fill(0);
        target_palette[3] = c.target;
        runtime::fade_in();
        EXPECT_EQ(current_palette[3], c.after_fade_in) << int(c.target);
        runtime::fade_out();
        EXPECT_EQ(target_palette[3], c.after_fade_out) << int(c.target);
    }
}

// Watches the colour table at every sync point of the clock.
class DacWatcher final : public test_support::SilentHost {
public:
    std::vector<std::uint8_t> red_of_colour_0;
    void sync(std::uint64_t) override { red_of_colour_0.push_back(machine::dac_view()[0]); }
};

TEST_F(PaletteTest, SecondFadeInDropsToNearBlackFirst) {
    target_palette.fill(50);
    runtime::fade_in();
    // Attached only now, so it records the second fade alone, which begins with the colours at 50.
    DacWatcher watcher;
    machine::set_host(&watcher);
    runtime::fade_in();
    // The watcher is a local, so it is detached before the ASSERT below can leave the function.
    machine::set_host(nullptr);
    ASSERT_FALSE(watcher.red_of_colour_0.empty());
    // The second fade starts again from zero, so the first sync point sees level 1, not 50.
    EXPECT_EQ(watcher.red_of_colour_0.front(), 1);
    EXPECT_EQ(watcher.red_of_colour_0.back(), 50);
}

TEST_F(PaletteTest, ClearScreenLeavesTheColourTable) {
    test_support::window_for_tests().fill(9);
    target_palette.fill(33);
    runtime::upload_palette(target_palette.data() + 3);
    runtime::clear_screen();
    EXPECT_TRUE(std::all_of(machine::window_view().begin(), machine::window_view().begin() + 64000,
                            [](auto v) { return v == 0; }));
    EXPECT_EQ(machine::window_view()[64000], 9);  // the hidden rest is not the Screen
    EXPECT_EQ(shown()[5], 33);
}

}  // namespace
