// The virtual clock on its own: costs at a speed, sync points, restarting.
#include <gtest/gtest.h>

#include <vector>

#include "machine/clock.h"
#include "machine/host.h"
#include "tests/support/silent_host.h"

namespace {

using namespace machine;

// Notes the time of every sync point.
class SyncLog final : public test_support::SilentHost {
public:
    std::vector<std::uint64_t> syncs;
    void sync(std::uint64_t now) override { syncs.push_back(now); }
};

// GoogleTest builds a fresh fixture for each test, so log_ starts empty, while the host, profile
// and clock are shared by the whole program and must be put back.
class MachineClock : public ::testing::Test {
protected:
    void SetUp() override {
        set_host(&log_);
        reset_clock();
    }
    void TearDown() override {
        // log_ dies with the fixture, so the host pointer must be dropped first.
        set_host(nullptr);
        // One test runs at speed 2.0; later tests expect 1.0.
        set_machine_profile(MachineProfile{}, 1.0);
        reset_clock();
    }
    SyncLog log_;
};

TEST(MachineCosts, ScaleWithTheSpeedAndNeverRoundToNothingWithinItsRange) {
    struct Case {
        double speed;
        std::uint64_t busy_wait, memory_byte, mode_set;  // picoseconds
    };
    // Costs divide by the speed and round to the nearest picosecond: 500'000 / 3 gives 166'667. At
    // speed 100 a memory byte still costs 200.
    for (Case c : {Case{1.0, 500'000, 20'000, 20'000'000'000}, Case{2.0, 250'000, 10'000, 10'000'000'000},
                   Case{0.01, 50'000'000, 2'000'000, 2'000'000'000'000}, Case{100.0, 5'000, 200, 200'000'000},
                   Case{3.0, 166'667, 6'667, 6'666'666'667}}) {
        const CostTable t = make_cost_table(MachineProfile{}, c.speed);
        EXPECT_EQ(t.busy_wait_iteration, c.busy_wait) << c.speed;
        EXPECT_EQ(t.memory_byte, c.memory_byte) << c.speed;
        EXPECT_EQ(t.mode_set, c.mode_set) << c.speed;
    }
}

TEST_F(MachineClock, ASyncPointComesOncePerIntervalCrossedAndALongChargeGivesOne) {
    charge(SyncInterval - 1);
    EXPECT_TRUE(log_.syncs.empty());
    charge(1);
    ASSERT_EQ(log_.syncs.size(), 1u);
    EXPECT_EQ(log_.syncs[0], SyncInterval);
    // Ten intervals at once (a key wait) are one sync, and the next comes at the next whole one.
    charge(10 * SyncInterval + 5);
    ASSERT_EQ(log_.syncs.size(), 2u);
    // The sync is told the time after the whole charge, not the moment an interval was crossed.
    EXPECT_EQ(log_.syncs[1], 11 * SyncInterval + 5);
    // Now at 12 * SyncInterval - 1: the next sync keeps to whole multiples, not one interval after
    // the late one.
    charge(SyncInterval - 6);
    EXPECT_EQ(log_.syncs.size(), 2u);
    charge(1);
    EXPECT_EQ(log_.syncs.size(), 3u);
    EXPECT_EQ(now_us(), 12 * SyncInterval / PicosPerMicro);
}

TEST_F(MachineClock, BusyWaitsCostTheirIterationsAtTheSpeedSetAndResetStartsAtZero) {
    set_machine_profile(MachineProfile{}, 2.0);
    busy_wait(28671);  // one fade step
    // 28671 iterations at 250'000 ps each, half the cost at speed 1.0.
    EXPECT_EQ(now_ps(), 7'167'750'000u);
    reset_clock();
    EXPECT_EQ(now_ps(), 0u);
    // Drops whatever the busy wait logged, so that the count below is of the new charge alone.
    log_.syncs.clear();
    charge(SyncInterval);
    EXPECT_EQ(log_.syncs.size(), 1u) << "the sync points start again from zero";
}

}  // namespace
