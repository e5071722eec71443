// The generator's worked values and the independence of its two instances.
#include <gtest/gtest.h>

#include "runtime/random.h"

namespace {

// Steps zeroed generators and compares their results, and in the first test both state words, with
// worked values. The state carries over from call to call, so the rows hold only in this order.
// Signed and unsigned results are the same 16 bits read two ways: 61442 - 65536 = -4094.
TEST(RandomTest, WorkedValuesFromTheStartState) {
    struct Step {
        std::uint16_t low, high;
        std::int16_t signed_result;
        std::uint16_t unsigned_result;
    };
    constexpr Step steps[] = {
        {0x7B99, 0x0002, -4094, 61442}, {0x5D67, 0x0E1A, -486, 65050}, {0x950F, 0xDC93, 3219, 3219},
        {0x543E, 0x6D08, -760, 64776},  {0x5DD1, 0xCED8, -296, 65240}, {0xA081, 0x778D, 1933, 1933},
        {0x8BD4, 0xBD01, 3329, 3329},   {0xF780, 0x71FB, 507, 507},
    };
    runtime::RandomState state{};
    int call = 1;
    for (const Step& s : steps) {
        std::uint16_t r = runtime::next_random(state);
        EXPECT_EQ(state.low, s.low) << "call " << call;
        EXPECT_EQ(state.high, s.high) << "call " << call;
        EXPECT_EQ(r, s.unsigned_result) << "call " << call;
        EXPECT_EQ(static_cast<std::int16_t>(r), s.signed_result) << "call " << call;
        ++call;
    }
}

TEST(RandomTest, InstancesDoNotShareState) {
    runtime::RandomState a{}, b{};
    runtime::next_random(a);
    runtime::next_random(a);
    // The first row's value, although a is two calls ahead; a then gives the third row's 3219.
    EXPECT_EQ(runtime::next_random(b), 61442);
    EXPECT_EQ(runtime::next_random(a), 3219);
}

}  // namespace
