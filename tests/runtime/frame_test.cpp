// The frame around the chapters: a run of several starts each as its own program would.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "runtime/frame.h"
#include "runtime/palette.h"
#include "runtime/random.h"

namespace {

// What the second chapter found when it began.
bool g_found_buffers_clear = false;
// Globals, because a chapter is a plain function that can't hand anything back to the test.
bool g_found_generators_fresh = false;

// Leaves nonzero bytes in all three buffers and moves both generators on, so the next chapter
// finds zeros only if run_chapters resets them in between.
void leave_everything_used() {
    runtime::work_buffer.fill(0x5A);
    runtime::target_palette.fill(21);
    runtime::current_palette.fill(42);
    runtime::next_random(runtime::drops_random);
    runtime::next_random(runtime::star_random);
}

void look_at_the_start() {
    // A generic lambda, so it takes the work buffer and the palettes although their types differ.
    auto zero = [](const auto& bytes) {
        for (auto b : bytes)
            if (b != 0) return false;
        return true;
    };
    g_found_buffers_clear = zero(runtime::work_buffer) && zero(runtime::target_palette) && zero(runtime::current_palette);
    g_found_generators_fresh = runtime::drops_random.low == 0 && runtime::drops_random.high == 0 &&
                               runtime::star_random.low == 0 && runtime::star_random.high == 0;
}

TEST(ChapterRun, EachChapterAfterTheFirstStartsAsAFreshProgram) {
    const std::array<runtime::Chapter, 2> chapters{{
        {"first", "lammer2.mod", &leave_everything_used},
        {"second", "lammer2.mod", &look_at_the_start},
    }};
    // argv needs writable char pointers, so the path is copied into a string that outlives the
    // run. The literals are only cast, so run_chapters must not write to them.
    std::string data = DEMO_DATA_DIR;
    std::array<char*, 4> argv{const_cast<char*>("player"), const_cast<char*>("--headless"), const_cast<char*>("--data"),
                              data.data()};
    EXPECT_EQ(runtime::run_chapters("player", chapters, static_cast<int>(argv.size()), argv.data()), 0);
    // Both flags start false, so these checks also fail if the second chapter never ran.
    EXPECT_TRUE(g_found_buffers_clear);
    EXPECT_TRUE(g_found_generators_fresh);
}

}  // namespace
