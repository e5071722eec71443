// The run of chapters: each started as its own program, its scenes marked, skipped to, listed.
#include "runtime/program.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/kit.h"
#include "machine/stop.h"
#include "machine/trace.h"
#include "runtime/font.h"
#include "runtime/music.h"
#include "runtime/palette.h"
#include "runtime/random.h"

namespace runtime {

namespace {

std::span<const Chapter> g_chapters;

std::size_t g_first_chapter = 0;
std::size_t g_first_scene = 0;
std::uint64_t g_first_chapter_ps = 0;
// The chapter playing and the scene in it now watched, counted from 1 (0 before the first).
std::size_t g_chapter = 0;
std::size_t g_scene = 0;
// While skipping: the scene whose start ends the skip.
std::size_t g_skip_to = 0;
// Where the run goes live: a moment of the run (Unset: at its first chapter's start, or the
// scene), and whether it plays again from the start after its end.
constexpr std::uint64_t Unset = std::numeric_limits<std::uint64_t>::max();
std::uint64_t g_start_ps = Unset;
bool g_loop = false;

// What a pass has found of the run so far: where each chapter began and each of its scenes,
// in the run's virtual time (Unset where none has come yet), so that a seek back knows the
// chapter to play again and Page Up the scene before.
std::vector<std::uint64_t> g_chapter_starts;
std::vector<std::vector<std::uint64_t>> g_scene_starts;
// The display each chapter found when it first began, in this run or a pass before it: a
// chapter played again, or a run started in it, begins on the same.
std::vector<std::unique_ptr<machine::DisplayState>> g_chapter_displays;
// Where each chapter begins, as a listing pass before the run found it; empty: not known.
std::vector<std::uint64_t> g_known_starts;

// Read by the window's thread for its title and overlay.
std::atomic<std::size_t> g_now_chapter{0};
std::atomic<const char*> g_now_scene{nullptr};
std::atomic<std::uint64_t> g_now_chapter_ps{0};

// A listing pass notes every scene here and ends as soon as one answers to `g_wanted`.
std::vector<ListedScene>* g_listing = nullptr;
std::string g_wanted;
std::uint64_t g_chapter_start_ps = 0;
std::uint64_t g_listed_end_ps = 0;

// What a program holds when DOS starts it: the WorkBuffer, both palette buffers, the two
// generators and the font's table at zero, the scenes' data as loaded. The display is left
// as the chapter before left it.
void start_as_a_program(const Chapter& chapter) {
    machine::dos_close_all();
    reset_palettes_and_buffer();
    drops_random = {};
    star_random = {};
    glyph_table = 0;
    glyph_height = 0;
    if (chapter.load_scene_data) chapter.load_scene_data();
}

void play(const Chapter& chapter) {
    set_mode(machine::VideoMode::Graphics);
    // The module name as a program stores it: the name, its terminator and the rest of a
    // 20-byte area, all of which the frame copies.
    std::array<char, 20> module_area{};
    std::strncpy(module_area.data(), chapter.module_file, module_area.size() - 1);
    std::memcpy(module_name.data(), module_area.data(), module_name.size());
    music_init();
    music_play();
    chapter.script();
    music_stop();
}

}  // namespace

void set_chapters(std::span<const Chapter> chapters, std::size_t first_chapter, std::size_t first_scene,
                  std::uint64_t first_chapter_ps) {
    // A run from the start of its chapters begins afresh: the displays passes before found and
    // a moment to start at were for the run they preceded.
    if (first_chapter == 0 && first_scene == 0 && first_chapter_ps == 0) {
        g_chapter_displays.clear();
        g_start_ps = Unset;
    }
    g_chapters = chapters;
    g_first_chapter = first_chapter;
    g_first_scene = first_scene;
    g_first_chapter_ps = first_chapter_ps;
}

std::span<const Chapter> chapters() { return g_chapters; }

void list_scenes_into(std::vector<ListedScene>* into, const std::string& wanted) {
    g_listing = into;
    g_wanted = wanted;
}

bool answers_to(const ListedScene& scene, std::size_t number, const std::string& wanted) {
    return scene.name == wanted || std::to_string(number) == wanted;
}

void start_at_moment(std::uint64_t ps) { g_start_ps = ps; }

void set_loop(bool loop) { g_loop = loop; }

void know_chapter_starts(std::vector<std::uint64_t> starts) { g_known_starts = std::move(starts); }

Playing playing() {
    return {g_now_chapter.load(std::memory_order_relaxed), g_now_scene.load(std::memory_order_relaxed),
            g_now_chapter_ps.load(std::memory_order_relaxed)};
}

namespace {

// The chapter a moment lies in, as far as the run has come: the last begun at or before it.
// A run started at a later chapter goes back to the ones before where a listing pass told
// where they begin.
std::size_t chapter_of(std::uint64_t ps) {
    std::size_t c = g_first_chapter;
    for (std::size_t i = 0; i < g_chapter_starts.size(); ++i)
        if (g_chapter_starts[i] != Unset && g_chapter_starts[i] <= ps) c = i;
    return c;
}

// Where Page Up goes from the scene watched: the one before, the last of the chapter before
// from a chapter's first; from the run's first scene, the start of its chapter (number 0).
struct SceneMark {
    std::size_t chapter;
    std::size_t number;
};
SceneMark previous_scene() {
    if (g_scene >= 2) return {g_chapter, g_scene - 1};
    for (std::size_t c = g_chapter; c-- > 0;)
        if (!g_scene_starts[c].empty() && g_chapter_starts[c] != Unset) return {c, g_scene_starts[c].size()};
    return {g_chapter, 0};
}

}  // namespace

void play_chapters() {
    g_chapter_starts.assign(g_chapters.size(), Unset);
    if (g_known_starts.size() == g_chapters.size() && !g_listing) g_chapter_starts = g_known_starts;
    g_scene_starts.assign(g_chapters.size(), {});
    std::size_t skip_to = g_first_scene;
    // The moment a chapter is played again from: its own start, unless it is the first and
    // the chapters before it were not played.
    std::uint64_t rewind_to = g_first_chapter_ps > 0 ? g_first_chapter_ps : Unset;
    std::uint64_t skip_until = g_listing ? Unset : g_start_ps;
    if (g_chapter_displays.size() != g_chapters.size()) g_chapter_displays.resize(g_chapters.size());
    for (std::size_t i = g_first_chapter; i < g_chapters.size();) {
        start_as_a_program(g_chapters[i]);
        if (g_chapter_displays[i]) {
            machine::restore_display(*g_chapter_displays[i]);
        } else {
            g_chapter_displays[i] = std::make_unique<machine::DisplayState>();
            machine::save_display(*g_chapter_displays[i]);
        }
        if (rewind_to != Unset) machine::rewind_clock(rewind_to);
        rewind_to = Unset;
        g_chapter = i;
        g_scene = 0;
        g_skip_to = skip_to;
        g_chapter_start_ps = machine::now_ps();
        g_chapter_starts[i] = g_chapter_start_ps;
        g_now_chapter.store(i, std::memory_order_relaxed);
        g_now_chapter_ps.store(g_chapter_start_ps, std::memory_order_relaxed);
        g_now_scene.store(nullptr, std::memory_order_relaxed);
        // A listing pass sees every scene and shows none.
        if (skip_until != Unset)
            machine::skip_until(skip_until);
        else if (skip_to > 0 || g_listing)
            machine::begin_skip();
        try {
            play(g_chapters[i]);
            // Asked for the scene after its last, a chapter ends in the skip, which goes on
            // to the next chapter's first; a skip to a moment goes on to that moment.
            const bool to_moment = machine::skipping() && machine::skip_end() != Unset;
            skip_until = to_moment ? machine::skip_end() : Unset;
            skip_to = machine::skipping() && !g_listing && !to_moment ? 1 : 0;
            ++i;
            if (i == g_chapters.size() && g_loop && !g_listing) {
                // Again from the start, on the display as the first pass found it.
                machine::end_skip();
                machine::reset_display();
                i = 0;
                rewind_to = 0;
                skip_to = 0;
                skip_until = Unset;
                g_first_chapter = 0;
                g_chapter_starts[0] = 0;
            }
        } catch (const machine::NextScene& seek) {
            // The chapter of the moment asked for from its start again, as its program starts
            // it, up to that moment, at the times it had in the first place.
            machine::kit_release();
            skip_to = 0;
            skip_until = Unset;
            switch (seek.to.kind) {
            case machine::SeekTo::Kind::NextScene:
                rewind_to = g_chapter_start_ps;
                skip_to = g_scene + 1;
                break;
            case machine::SeekTo::Kind::PreviousScene: {
                const SceneMark to = previous_scene();
                i = to.chapter;
                rewind_to = g_chapter_starts[i];
                skip_to = to.number;
                break;
            }
            case machine::SeekTo::Kind::Moment:
                skip_until = seek.to.ps;
                break;
            }
            if (skip_until != Unset) {
                i = chapter_of(skip_until);
                rewind_to = g_chapter_starts[i];
                // Before the run's first moment: its start, as its first sync point shows it.
                skip_until = std::max(skip_until, rewind_to);
            }
        }
    }
    // A skip past the end (the next scene asked for at the last one, a moment after the end)
    // ends live.
    machine::end_skip();
    if (g_listing) g_listed_end_ps = machine::now_ps();
    machine::end_program(0);
}

std::uint64_t listed_end_ps() { return g_listed_end_ps; }

void scene(const char* name) {
    ++g_scene;
    if (g_listing) {
        g_listing->push_back(
            {g_chapter, g_scene, name, (machine::now_ps() - g_chapter_start_ps) / machine::PicosPerMicro, g_chapter_start_ps});
        if (!g_wanted.empty() && answers_to(g_listing->back(), g_listing->size(), g_wanted)) machine::end_program(0);
        return;
    }
    if (g_scene_starts.size() > g_chapter && g_scene_starts[g_chapter].size() < g_scene)
        g_scene_starts[g_chapter].push_back(machine::now_ps());
    g_now_scene.store(name, std::memory_order_relaxed);
    if (machine::skipping() && g_scene == g_skip_to) machine::end_skip();
    machine::trace("scene", name);
}

}  // namespace runtime
