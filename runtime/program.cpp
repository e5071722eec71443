// The run of chapters: each started as its own program, its scenes marked, skipped to, listed.
#include "runtime/program.h"

#include <array>
#include <cstring>

#include "machine/clock.h"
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

// A listing pass notes every scene here and ends as soon as one answers to `g_wanted`.
std::vector<ListedScene>* g_listing = nullptr;
std::string g_wanted;
std::uint64_t g_chapter_start_ps = 0;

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

void play_chapters() {
    std::size_t skip_to = g_first_scene;
    for (std::size_t i = g_first_chapter; i < g_chapters.size();) {
        start_as_a_program(g_chapters[i]);
        // The chapters before the first played took this long: the run goes on in their time.
        if (i == g_first_chapter && g_first_chapter_ps > 0) machine::rewind_clock(g_first_chapter_ps);
        g_chapter = i;
        g_scene = 0;
        g_skip_to = skip_to;
        g_chapter_start_ps = machine::now_ps();
        // A listing pass sees every scene and shows none.
        if (skip_to > 0 || g_listing) machine::begin_skip();
        try {
            play(g_chapters[i]);
            // Asked for the scene after its last, a chapter ends in the skip, which goes on
            // to the next chapter's first.
            skip_to = machine::skipping() && !g_listing ? 1 : 0;
            ++i;
        } catch (const machine::NextScene&) {
            // The chapter from its start again, as its program starts it, up to the scene
            // after the one watched, at the times it had in the first place.
            machine::kit_release();
            machine::rewind_clock(g_chapter_start_ps);
            skip_to = g_scene + 1;
        }
    }
    machine::end_program(0);
}

void scene(const char* name) {
    ++g_scene;
    if (g_listing) {
        g_listing->push_back(
            {g_chapter, g_scene, name, (machine::now_ps() - g_chapter_start_ps) / machine::PicosPerMicro, g_chapter_start_ps});
        if (!g_wanted.empty() && answers_to(g_listing->back(), g_listing->size(), g_wanted)) machine::end_program(0);
        return;
    }
    if (machine::skipping() && g_scene == g_skip_to) machine::end_skip();
    machine::trace("scene", name);
}

}  // namespace runtime
