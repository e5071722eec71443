// Display memory and colour table writes that add up their cost: the same display, time and
// sync points as the byte-by-byte loop they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "machine/clock.h"
#include "machine/dac.h"
#include "machine/display_change.h"
#include "machine/host.h"
#include "tests/support/silent_host.h"
#include "machine/video_mode.h"
#include "machine/vram.h"

namespace {

using namespace machine;

// At every sync point: when it came and a fingerprint of the whole window then.
class DisplayAtSyncs final : public test_support::SilentHost {
public:
    // The defaulted comparison covers all three fields, so two equal lists mean the same number of
    // sync points, at the same times, with the same fingerprint and the same change mark.
    struct Seen {
        std::uint64_t at;
        std::uint64_t fingerprint;
        bool dirty;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    bool clears_dirty = false;  // publishes at each sync, as a window does
    // Folds the window and then the colour table into one number by xor and multiply, so the place
    // of a byte counts as well as its value. A write that lands on the wrong side of a sync point
    // shows up here even if the final memory agrees.
    void sync(std::uint64_t now) override {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint8_t b : window_view()) h = (h ^ b) * 1099511628211ull;
        for (std::uint8_t b : dac_view()) h = (h ^ b) * 1099511628211ull;
        // The mark is recorded before it may be taken below; the other way round, the list would
        // show it as unset at syncs that did find a change.
        seen.push_back({now, h, display_change_marked()});
        // With the mark taken at each sync, a later write has to set it again. Without this, one
        // mark early in a run would hide a missing one further on.
        if (clears_dirty) take_display_change();
    }
};

// What one way of writing leaves behind, to be compared field by field with the other way. The
// colour table test puts the table and its write index in `window` instead of display memory.
struct Outcome {
    std::vector<DisplayAtSyncs::Seen> seen;
    std::uint64_t ended_ps;
    std::vector<std::uint8_t> window;
    bool dirty;
};

// Runs of pokes over a window holding a pattern, from `start` on the clock; each run writes
// source[i] where poked(i), either as poke_run or as the loop of pokes.
template <typename Poked>
Outcome run(bool as_run, bool clears_dirty, std::uint64_t start, std::uint16_t offset, std::uint32_t count,
            const std::vector<std::uint8_t>& source, Poked poked) {
    DisplayAtSyncs syncs;
    syncs.clears_dirty = clears_dirty;
    set_host(&syncs);
    set_machine_profile(MachineProfile{}, 1.0);
    // The start time decides how far the first charge is from a sync point, which is what several
    // cases vary.
    rewind_clock(start);
    // The pattern goes straight into the memory, past the charged writes. Its values 0 to 6
    // overlap the source's 0 to 10, so some pokes meet a byte that is already right.
    for (std::size_t i = 0; i < detail::window.size(); ++i) detail::window[i] = static_cast<std::uint8_t>(i % 7);
    // Starts the run with no mark, so any mark seen later comes from the writes under test.
    take_display_change();
    // The first pass brings in the source bytes; no case covers a cell twice within a pass, so the
    // second and third write what is already there.
    for (int pass = 0; pass < 3; ++pass) {
        if (as_run) {
            poke_run(offset, source.data(), count, poked);
        } else {
            // The cast wraps the address at 65536 while the source index runs on: from offset
            // 60000, i = 5536 goes to cell 0 but still takes source[5536]. An index that is left
            // out makes no poke at all, so the loop charges nothing for it.
            for (std::uint32_t i = 0; i < count; ++i)
                if (poked(i)) poke(static_cast<std::uint16_t>(offset + i), source[i]);
        }
    }
    // Time, memory and mark are read before the clock is reset. The host is then detached because
    // `syncs` lives only as long as this call.
    Outcome out{syncs.seen, now_ps(), {window_view().begin(), window_view().end()}, display_change_marked()};
    set_host(nullptr);
    reset_clock();
    return out;
}

TEST(PokeRun, LeavesTheDisplayTimeAndSyncPointsOfTheLoopOfPokes) {
    std::vector<std::uint8_t> source(70000);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>((i * 13) % 11);
    // Leaves out i = 0, 3, 6 and so on, and writes the two between: the run has gaps and begins
    // with one.
    const auto every_third = [](std::uint32_t i) { return i % 3 != 0; };
    const auto all = [](std::uint32_t) { return true; };
    const auto none = [](std::uint32_t) { return false; };
    // Runs that cross several sync points, one that starts a poke short of one, one that wraps
    // at the window's end, one that writes what is there already, one that writes nothing.
    struct Case {
        const char* what;
        std::uint64_t start;
        std::uint16_t offset;
        std::uint32_t count;
        int poked;  // 0 every third left out, 1 all, 2 none
    };
    // Inside this test the name hides the function poke; the pokes themselves are made in run(),
    // which still sees the function.
    const std::uint64_t poke = costs().display_byte;
    // Starting one poke's cost before the interval, the first poke brings the clock exactly onto
    // the sync point. Starting one picosecond before it, the first poke carries the clock to the
    // point or past it. The wrapping case has 5536 bytes up to the window's end and 3464 from its
    // start.
    for (const Case& c : {Case{"long", 0, 100, 20000, 0}, Case{"next to a sync", SyncInterval - poke, 0, 9000, 1},
                          Case{"on a sync", SyncInterval - 1, 0, 9000, 1}, Case{"wrapping", 12345, 60000, 9000, 0},
                          Case{"nothing", 0, 0, 9000, 2}}) {
        for (bool clears_dirty : {false, true}) {
            // Generic because each predicate is a type of its own; the case's number therefore
            // picks the call below rather than a value to pass in.
            const auto check = [&](auto poked) {
                const Outcome loop = run(false, clears_dirty, c.start, c.offset, c.count, source, poked);
                const Outcome fast = run(true, clears_dirty, c.start, c.offset, c.count, source, poked);
                EXPECT_EQ(fast.ended_ps, loop.ended_ps) << c.what;
                EXPECT_EQ(fast.seen, loop.seen) << c.what;
                EXPECT_EQ(fast.window, loop.window) << c.what;
                EXPECT_EQ(fast.dirty, loop.dirty) << c.what;
                // When nothing is poked the loop lets no time pass, so no sync point can be
                // demanded of it.
                if (c.poked != 2) {
                    EXPECT_GT(loop.seen.size(), 1u) << c.what << ": no sync point to compare";
                }
            };
            if (c.poked == 0) check(every_third);
            if (c.poked == 1) check(all);
            if (c.poked == 2) check(none);
        }
    }
}

TEST(DacWriteRun, LeavesTheColourTableTimeAndSyncPointsOfTheLoopOfWrites) {
    // Levels with the top bits set, which the DAC drops; runs that wrap past entry 255, start a
    // write short of a sync point, and write again what is there.
    std::vector<std::uint8_t> levels(5000);
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::uint8_t>((i * 37) % 251);
    const std::uint64_t write = costs().dac_write;
    struct Case {
        const char* what;
        std::uint64_t start;
        std::uint8_t first_entry;
        std::uint32_t count;
    };
    // Entry 200 begins at byte 600 of the 768, so that run reaches the table's end after 168
    // writes and then goes round several more times.
    for (const Case& c : {Case{"whole table", 0, 0, 768}, Case{"wrapping", 777, 200, 5000},
                          Case{"next to a sync", SyncInterval - write, 5, 3000}, Case{"on a sync", SyncInterval - 1, 0, 768}}) {
        for (bool clears_dirty : {false, true}) {
            // Plays the same writes from the same start in either form. The entry is selected
            // again before each pass, so both passes begin at the same place; with 768 levels the
            // second one rewrites what the first left.
            const auto play = [&](bool as_run) {
                DisplayAtSyncs syncs;
                syncs.clears_dirty = clears_dirty;
                set_host(&syncs);
                set_machine_profile(MachineProfile{}, 1.0);
                rewind_clock(c.start);
                detail::dac.fill(9);
                take_display_change();
                for (int pass = 0; pass < 2; ++pass) {
                    dac_select(c.first_entry);
                    if (as_run) {
                        dac_write_run(levels.data(), c.count);
                    } else {
                        for (std::uint32_t i = 0; i < c.count; ++i) dac_write(levels[i]);
                    }
                }
                Outcome out{syncs.seen, now_ps(), {dac_view().begin(), dac_view().end()}, display_change_marked()};
                // The write index is added as two bytes, low one first, since it can pass 255. A
                // run that left the right colours but the wrong place for the next write would
                // fail on these.
                out.window.push_back(static_cast<std::uint8_t>(detail::dac_write_index));
                out.window.push_back(static_cast<std::uint8_t>(detail::dac_write_index >> 8));
                set_host(nullptr);
                reset_clock();
                return out;
            };
            const Outcome loop = play(false);
            const Outcome run = play(true);
            EXPECT_EQ(run.ended_ps, loop.ended_ps) << c.what;
            EXPECT_EQ(run.seen, loop.seen) << c.what;
            EXPECT_EQ(run.window, loop.window) << c.what << ": the colour table or the next entry";
            EXPECT_EQ(run.dirty, loop.dirty) << c.what;
            EXPECT_GT(loop.seen.size(), 0u) << c.what << ": no sync point to compare";
        }
    }
}

// Here the expected memory, cost and change are worked out in the test itself, not by playing a
// second set of writes.
TEST(WriteMasked, WritesTheOpaqueBytesChargesAndMarksAsTheByteLoop) {
    // Levels across the byte: 0 is see-through, and 0x80, 0x7F, 0x01 and 0xFF each opaque.
    constexpr std::uint8_t Levels[] = {0, 0x80, 0x01, 0xFF, 0x7F, 0, 0x40, 0};
    struct Case {
        const char* what;
        std::uint16_t offset;
        std::uint32_t count;
        int pattern;  // 0: mixed levels, 1: all see-through, 2: what is there already, 3: that but one byte
    };
    // Lengths are chosen around groups of eight: 13 is one group and five bytes, 2049 is 256
    // groups and one byte. From 65530, six bytes fit before the address wraps to 0.
    for (const Case& c : {Case{"a short tail", 3, 13, 0}, Case{"wrapping past the window's end", 65530, 3000, 0},
                          Case{"see-through only", 0, 100, 1}, Case{"what is there already", 40, 2049, 2},
                          Case{"one byte other, the last of eight", 40, 2049, 3}}) {
        DisplayAtSyncs syncs;
        set_host(&syncs);
        set_machine_profile(MachineProfile{}, 1.0);
        reset_clock();
        for (std::uint32_t i = 0; i < WindowBytes; ++i) detail::window[i] = static_cast<std::uint8_t>(i * 7 + 1);
        std::vector<std::uint8_t> source(c.count);
        for (std::uint32_t i = 0; i < c.count; ++i) {
            // The copied bytes may hold a 0, which counts as see-through: cell 73 is 73 * 7 + 1 =
            // 512, stored as 0. The cost below follows the source's bytes, so such a cell is not
            // charged as opaque.
            const std::uint8_t there = detail::window[static_cast<std::uint16_t>(c.offset + i)];
            // Multiplying by 5 visits all eight levels within a group of eight, and i / 8 shifts
            // them by one from group to group, so each level comes to stand at each place in a
            // group.
            source[i] = c.pattern == 0 ? Levels[(i * 5 + i / 8) % 8] : c.pattern == 1 ? 0 : there;
        }
        // Byte 143 is the last of its group. It goes to cell 183, which holds 2, and becomes 0x12:
        // still opaque, and the only byte that differs.
        if (c.pattern == 3) source[8 * 17 + 7] ^= 0x10;
        std::vector<std::uint8_t> wanted(detail::window.begin(), detail::window.end());
        std::uint64_t opaque = 0;
        bool differs = false;
        for (std::uint32_t i = 0; i < c.count; ++i) {
            if (source[i] == 0) continue;
            std::uint8_t& cell = wanted[static_cast<std::uint16_t>(c.offset + i)];
            // Compared before the cell is overwritten on the next line; afterwards the two would
            // be equal whatever was there.
            differs = differs || cell != source[i];
            cell = source[i];
            ++opaque;
        }
        take_display_change();
        const std::uint64_t changes = screen_changes();
        write_masked(c.offset, source.data(), c.count);
        EXPECT_EQ(std::vector<std::uint8_t>(detail::window.begin(), detail::window.end()), wanted) << c.what;
        // One charge for each source byte and one more for each opaque byte: 100 see-through bytes
        // cost 100 charges though nothing is written.
        EXPECT_EQ(now_ps(), (c.count + opaque) * costs().display_byte) << c.what;
        // Both the count of changes and the mark depend on a byte really differing, not on an
        // opaque byte having been written.
        EXPECT_EQ(screen_changes() != changes, differs) << c.what;
        EXPECT_EQ(display_change_marked(), differs) << c.what;
        set_host(nullptr);
        reset_clock();
    }
}

TEST(ExchangeUnits, ExchangesSeesAndChargesAsTheRowMovesItStandsFor) {
    struct Case {
        const char* what;
        std::uint64_t start;
        std::uint16_t offset;
        std::uint32_t count;
        std::uint32_t row;
        int pattern;  // 0: the two differ, 1: alike, 2: alike but one byte of the last row
    };
    // A row of 320 bytes moves as 80 units of four bytes. Starting this much before the interval
    // puts the end of the first row's read on the sync point, before that row is written.
    const std::uint64_t row_cost = 80 * costs().display_unit;
    // 3000 bytes in rows of 320 make nine full rows and one of 120; from offset 65000 the window
    // ends after 536 bytes, inside the second row.
    for (const Case& c : {Case{"a whole screen", 0, 0, ScreenBytes, ScreenWidth, 0},
                          Case{"a row's charge onto a sync", SyncInterval - row_cost, 0, ScreenBytes, ScreenWidth, 0},
                          Case{"a short last row, wrapping", 0, 65000, 3000, ScreenWidth, 0},
                          Case{"rows longer than a piece", 7, 100, 9000, 3000, 0},
                          Case{"alike", 0, 0, ScreenBytes, ScreenWidth, 1},
                          Case{"alike but one byte", 0, 0, ScreenBytes, ScreenWidth, 2}}) {
        for (bool clears_dirty : {false, true}) {
            const auto play = [&](bool exchanged) {
                DisplayAtSyncs syncs;
                syncs.clears_dirty = clears_dirty;
                set_host(&syncs);
                set_machine_profile(MachineProfile{}, 1.0);
                rewind_clock(c.start);
                for (std::uint32_t i = 0; i < WindowBytes; ++i) detail::window[i] = static_cast<std::uint8_t>(i * 7 + 1);
                std::vector<std::uint8_t> buffer(c.count);
                for (std::uint32_t i = 0; i < c.count; ++i)
                    buffer[i] = c.pattern == 0 ? static_cast<std::uint8_t>(i * 13 + 5)
                                               : detail::window[static_cast<std::uint16_t>(c.offset + i)];
                if (c.pattern == 2) buffer[c.count - 1] ^= 0x10;
                take_display_change();
                const std::uint64_t changes = screen_changes();
                if (exchanged) {
                    exchange_units(c.offset, buffer.data(), c.count, c.row);
                } else {
                    // The row on display is read aside first because the write replaces it, and it
                    // goes into the buffer last because the write still needs the buffer's bytes.
                    // Swapping these steps would lose one side of the exchange.
                    std::vector<std::uint8_t> shown(c.row);
                    for (std::uint32_t done = 0; done < c.count; done += c.row) {
                        const std::uint32_t n = std::min(c.row, c.count - done);
                        const auto at = static_cast<std::uint16_t>(c.offset + done);
                        read_units(at, shown.data(), n);
                        write_units(at, buffer.data() + done, n);
                        std::copy_n(shown.begin(), n, buffer.begin() + done);
                    }
                }
                Outcome out{syncs.seen, now_ps(), {detail::window.begin(), detail::window.end()}, display_change_marked()};
                set_host(nullptr);
                reset_clock();
                // Only whether the count of changes moved is returned, so the two ways may raise
                // it by different amounts.
                return std::make_tuple(out, buffer, screen_changes() != changes);
            };
            const auto [rows, rows_buffer, rows_moved] = play(false);
            const auto [exchange, exchange_buffer, exchange_moved] = play(true);
            EXPECT_EQ(exchange.ended_ps, rows.ended_ps) << c.what;
            EXPECT_EQ(exchange.seen, rows.seen) << c.what;
            EXPECT_EQ(exchange.window, rows.window) << c.what;
            EXPECT_EQ(exchange_buffer, rows_buffer) << c.what;
            EXPECT_EQ(exchange_moved, rows_moved) << c.what << ": whether the screen's count of changes moved";
            EXPECT_EQ(exchange.dirty, rows.dirty) << c.what;
            EXPECT_GT(rows.seen.size(), 0u) << c.what << ": no sync point to compare";
        }
    }
}

// The reference moves one row at a time from the first to the last, so overlapping areas end as
// that order leaves them, which need not be a plain copy of the source.
TEST(MoveUnits, MovesSeesAndChargesAsTheRowMovesItStandsFor) {
    struct Case {
        const char* what;
        std::uint64_t start;
        std::uint16_t to;
        std::uint16_t from;
        std::uint32_t count;
        std::uint32_t row;
    };
    const std::uint64_t row_cost = 80 * costs().display_unit;
    // One row down, row 0 is copied to row 1, and that copy is then read for row 2, so the first
    // row repeats down the whole area. With 9600 the same happens 30 rows apart: the 31st row read
    // is the first one written.
    for (const Case& c : {Case{"two rows up", 0, 0, 640, 63360, ScreenWidth},
                          Case{"two rows up, a row's charge onto a sync", SyncInterval - row_cost, 0, 640, 63360, ScreenWidth},
                          Case{"one row down, each row over the next", 0, 320, 0, 20000, ScreenWidth},
                          Case{"far down, then over what it reads", 0, 9600, 0, 30000, ScreenWidth},
                          Case{"half a row up, wrapping", 0, 65000, 65160, 4000, ScreenWidth},
                          Case{"onto itself", 0, 1000, 1000, 5000, ScreenWidth},
                          Case{"rows longer than a piece", 3, 0, 5000, 20000, 2500}}) {
        for (bool clears_dirty : {false, true}) {
            const auto play = [&](bool moved) {
                DisplayAtSyncs syncs;
                syncs.clears_dirty = clears_dirty;
                set_host(&syncs);
                set_machine_profile(MachineProfile{}, 1.0);
                rewind_clock(c.start);
                // Adding i / 320 makes rows tell apart: with i * 7 alone, a row and the one four
                // below would be alike, as 4 * 320 * 7 is a multiple of 256, and a move from the
                // wrong row could pass.
                for (std::uint32_t i = 0; i < WindowBytes; ++i) detail::window[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
                take_display_change();
                const std::uint64_t changes = screen_changes();
                if (moved) {
                    move_units(c.to, c.from, c.count, c.row);
                } else {
                    // A row is read whole before any of it is written, so an overlap within one
                    // row, as in the move by 160 bytes, does no harm to that row's bytes.
                    std::vector<std::uint8_t> row(c.row);
                    for (std::uint32_t done = 0; done < c.count; done += c.row) {
                        const std::uint32_t n = std::min(c.row, c.count - done);
                        read_units(static_cast<std::uint16_t>(c.from + done), row.data(), n);
                        write_units(static_cast<std::uint16_t>(c.to + done), row.data(), n);
                    }
                }
                Outcome out{syncs.seen, now_ps(), {detail::window.begin(), detail::window.end()}, display_change_marked()};
                set_host(nullptr);
                reset_clock();
                return std::make_pair(out, screen_changes() != changes);
            };
            const auto [rows, rows_moved] = play(false);
            const auto [move, move_moved] = play(true);
            EXPECT_EQ(move.ended_ps, rows.ended_ps) << c.what;
            EXPECT_EQ(move.seen, rows.seen) << c.what;
            EXPECT_EQ(move.window, rows.window) << c.what;
            EXPECT_EQ(move_moved, rows_moved) << c.what << ": whether the screen's count of changes moved";
            EXPECT_EQ(move.dirty, rows.dirty) << c.what;
            EXPECT_GT(rows.seen.size(), 0u) << c.what << ": no sync point to compare";
        }
    }
}

}  // namespace
