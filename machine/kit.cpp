// The module player kit: sound output from the host, replay on the run's sound card.
#include "machine/kit.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <span>

#include "machine/clock.h"
#include "machine/display_change.h"
#include "machine/dos.h"
#include "machine/host.h"
#include "machine/sound_card.h"
#include "machine/stop.h"
#include "machine/video_mode.h"

namespace machine {

namespace {

constexpr std::uint16_t KitVersion = 0x0140;
// Larger than any module of the formats the kit takes, so one read takes a whole file.
constexpr std::uint32_t MaxModuleBytes = 16u << 20;
// A wait skips at most this much virtual time at once, so that a position that never
// changes still passes sync points (and a stop request) at a steady pace.
constexpr std::uint64_t MaxSkip = PicosPerSecond;

// Whether polls skipped by a wait must still reach the next sync point where one would:
// each in turn when the output follows them, the next when a change waits to be shown.
bool next_sync_wanted() {
    return host().output_follows_syncs() || (display_change_marked() && host().shows_display());
}

bool g_initialised = false;
bool g_playing = false;
std::unique_ptr<CardPlayer> g_player;

}  // namespace

std::uint16_t kit_initialise(std::uint16_t) {
    charge(costs().music_poll);
    // Without a card the probe finds nothing to bring up.
    if (sound_card() == SoundCard::None) return 0;
    if (!g_initialised) g_initialised = host().open_audio();
    return g_initialised ? KitVersion : 0;
}

std::uint16_t kit_load_module(const char* name) {
    charge(costs().music_poll);
    if (!g_initialised) return 0;
    auto handle = dos_open(name);
    if (!handle) {
        std::cerr << "kit: cannot open " << name << " in "
                  << (data_directory().empty() ? std::string("the current folder") : data_directory()) << "\n";
        return 0;
    }
    // Left unset: the read writes only the file's own bytes, so the rest of the room is
    // never touched (zeroing it took longer than the read).
    const auto room = std::make_unique_for_overwrite<std::uint8_t[]>(MaxModuleBytes);
    const std::uint32_t n = dos_read(*handle, room.get(), MaxModuleBytes);
    dos_close(*handle);
    std::string why;
    const MusicOutput output = host().music_heard() ? MusicOutput::Sound : MusicOutput::RowsOnly;
    auto player = CardPlayer::open(std::span(room.get(), n), sound_card(), host().sample_rate(), why, output);
    if (!player) {
        std::cerr << "kit: " << name << ": " << why << "\n";
        return 0;
    }
    g_player = std::move(player);
    return 1;
}

std::uint16_t kit_start(std::uint16_t) {
    charge(costs().music_poll);
    if (!g_player) return 0;
    host().attach_music(g_player.get());
    g_playing = true;
    return 1;
}

std::uint16_t kit_position_uncharged() {
    // The host answers 0 while no module is attached, before kit_start and after release.
    return host().music_position();
}

std::uint16_t kit_position() {
    // Waits on the music poll here without end: a stop signal must reach them even when
    // the poll's cost takes no sync point.
    end_if_signalled();
    charge(costs().music_poll);
    return kit_position_uncharged();
}

std::uint16_t kit_wait_until(const std::function<bool(std::uint16_t)>& done) {
    const std::uint64_t poll = costs().music_poll;
    for (;;) {
        const std::uint16_t position = kit_position();
        if (done(position)) return position;
        // Poll k from now reads at now + k * poll: the first that can see a change is the
        // first at or after the moment the host names; the ones before it are charged.
        const std::uint64_t now = now_ps();
        const std::uint64_t until = std::min(host().music_steady_until(now), now + MaxSkip);
        if (poll == 0 || until <= now + poll) continue;
        std::uint64_t unseen = (until - now + poll - 1) / poll - 1;
        // Up to each sync point in turn, so that each falls on the poll that would reach it,
        // while one is wanted; the rest at once.
        while (unseen > 0) {
            if (!next_sync_wanted()) {
                charge(unseen * poll);
                break;
            }
            const std::uint64_t at = now_ps();
            const std::uint64_t to_sync = detail::next_sync_ps > at ? (detail::next_sync_ps - at + poll - 1) / poll : 1;
            const std::uint64_t polls = std::min(unseen, to_sync);
            charge(polls * poll);
            unseen -= polls;
        }
    }
}

std::uint16_t kit_poll_loop(const std::function<bool(std::uint16_t)>& done,
                            const std::function<void(std::uint16_t)>& work) {
    for (;;) {
        const std::uint64_t start = now_ps();
        const std::uint16_t position = kit_position();
        if (done(position)) return position;
        const std::uint64_t read = now_ps();
        const std::uint64_t until = std::min(host().music_steady_until(read), read + MaxSkip);
        DisplayWatch watch;
        work(position);
        if (!watch.unchanged()) continue;
        // Pass k after this one begins at now + k * pass, polls at read + (k + 1) * pass and
        // ends at now + (k + 1) * pass: it is the same as this one while that poll comes
        // before `until`, and reaches no sync point while its end comes before the next one.
        // Where no sync point is wanted, the ones they pass see nothing new.
        const std::uint64_t now = now_ps();
        const std::uint64_t pass = now - start;
        if (pass == 0 || until <= read || detail::next_sync_ps <= now) continue;
        const std::uint64_t same = (until - read + pass - 1) / pass - 1;
        const std::uint64_t before_sync =
            next_sync_wanted() ? (detail::next_sync_ps - now + pass - 1) / pass - 1 : same;
        const std::uint64_t passes = std::min(same, before_sync);
        if (passes > 0) charge(passes * pass);
    }
}

std::uint16_t kit_release() {
    if (g_playing) host().attach_music(nullptr);
    g_playing = false;
    g_player.reset();
    // The sound output stays open, silent, for a module that may follow (the next chapter
    // of the player): one stream from the first kit_initialise to the program's end.
    g_initialised = false;
    return 1;
}

}  // namespace machine
