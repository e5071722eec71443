// The program frame: command line, graphics mode, music, the chapter's script, the end.
#include "runtime/frame.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/backend.h"
#include "platform/data_location.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/machine.h"
#include "platform/offline/video_export.h"
#include "platform/render.h"
#include "platform/sound_card.h"
#include "platform/trace.h"
#include "runtime/font.h"
#include "runtime/music.h"
#include "runtime/palette.h"
#include "runtime/random.h"

namespace runtime {

namespace {

constexpr int UsageExitCode = 2;

// A machine between a hundredth and a hundred times the profile: beyond that the costs of
// single operations round to nothing and virtual time stands still.
constexpr double MinSpeed = 0.01;
constexpr double MaxSpeed = 100.0;
// Frames no closer than one retrace of the display, and at least one an hour.
constexpr double MinFrameEveryMs = 1000.0 / platform::RefreshHz;
constexpr double MaxFrameEveryMs = 3'600'000.0;
// Well above the longest chapter: a headless run that gets here waits for the music in vain.
constexpr double DefaultTimeLimitS = 900.0;
constexpr double MaxTimeLimitS = 86'400.0;

// CLI11's Range lets NaN through; this one takes only finite numbers between its bounds.
CLI::Validator finite_range(double low, double high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            double v = 0.0;
            if (!CLI::detail::lexical_cast(text, v)) return "not a number: " + text;
            // The bounds as printed (six digits) are taken too.
            constexpr double Printed = 1e-5;
            if (!(std::isfinite(v) && v >= low * (1.0 - Printed) && v <= high * (1.0 + Printed)))
                return "must lie between " + CLI::detail::to_string(low) + " and " + CLI::detail::to_string(high) +
                       ", not " + text;
            return {};
        },
        "in [" + CLI::detail::to_string(low) + ", " + CLI::detail::to_string(high) + "]");
}

// The cards --sound-card takes, each with what it plays at, for --help.
std::string sound_card_help() {
    std::string help = "the card the music plays on, at its rate and depth:";
    for (const platform::CardFormat& card : platform::sound_cards()) {
        help += std::string(" ") + card.option + " (" + card.name;
        if (card.rate > 0) help += ", " + platform::format_text(card);
        help += card.card == platform::SoundCard::Gus ? ", the default)" : ")";
    }
    return help;
}

CLI::Validator sound_card_word() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (platform::sound_card_named(text)) return {};
            std::string known;
            for (const platform::CardFormat& card : platform::sound_cards())
                known += std::string(known.empty() ? "" : ", ") + card.option;
            return "no sound card '" + text + "' (" + known + ")";
        },
        "CARD");
}

// The chapters this run plays, in order: one for a chapter's own program.
std::span<const Chapter> g_chapters;

// Where the run starts: the chapter, and the scene in it skipped to (0: its start, live).
std::size_t g_first_chapter = 0;
std::size_t g_first_scene = 0;
// The chapter playing and the scene in it now watched, counted from 1 (0 before the first).
std::size_t g_chapter = 0;
std::size_t g_scene = 0;
// While skipping: the scene whose start ends the skip.
std::size_t g_skip_to = 0;

// A scene as a pass through the program finds it.
struct ListedScene {
    std::size_t chapter;       // in g_chapters
    std::size_t number;        // in its chapter, from 1
    std::string name;
    std::uint64_t t_us;        // from its chapter's start
};
// A listing pass notes every scene here and ends as soon as one answers to `g_wanted`
// (a name, or a number counted through the program); with none wanted it runs to the end.
std::vector<ListedScene>* g_listing = nullptr;
std::string g_wanted;
std::uint64_t g_chapter_start_ps = 0;

bool answers_to(const ListedScene& scene, std::size_t number, const std::string& wanted) {
    return scene.name == wanted || std::to_string(number) == wanted;
}

// What a program holds when DOS starts it: the WorkBuffer, both palette buffers, the two
// generators and the font's table at zero, the scenes' data as loaded. The display is left
// as the chapter before left it.
void start_as_a_program(const Chapter& chapter) {
    platform::dos_close_all();
    reset_palettes_and_buffer();
    drops_random = {};
    star_random = {};
    glyph_table = 0;
    glyph_height = 0;
    if (chapter.load_scene_data) chapter.load_scene_data();
}

void play(const Chapter& chapter) {
    set_mode(platform::VideoMode::Graphics);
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

void frame_body() {
    std::size_t skip_to = g_first_scene;
    for (std::size_t i = g_first_chapter; i < g_chapters.size();) {
        start_as_a_program(g_chapters[i]);
        g_chapter = i;
        g_scene = 0;
        g_skip_to = skip_to;
        g_chapter_start_ps = platform::now_ps();
        // A listing pass sees every scene and shows none.
        if (skip_to > 0 || g_listing) platform::begin_skip();
        try {
            play(g_chapters[i]);
            // Asked for the scene after its last, a chapter ends in the skip, which goes on
            // to the next chapter's first.
            skip_to = platform::skipping() && !g_listing ? 1 : 0;
            ++i;
        } catch (const platform::NextScene&) {
            // The chapter from its start again, as its program starts it, up to the scene
            // after the one watched, at the times it had in the first place.
            platform::kit_release();
            platform::rewind_clock(g_chapter_start_ps);
            skip_to = g_scene + 1;
        }
    }
    platform::end_program(0);
}

// Minutes, seconds and hundredths, rounded as a whole so that 59.996 s reads 1:00.00.
std::string clock_text(std::uint64_t us) {
    constexpr std::uint64_t HundredthsPerMinute = 6000;
    const std::uint64_t hundredths = (us + 5000) / 10'000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", static_cast<unsigned long long>(hundredths / HundredthsPerMinute),
                  static_cast<unsigned long long>(hundredths % HundredthsPerMinute / 100),
                  static_cast<unsigned long long>(hundredths % 100));
    return text;
}

// The scenes of the chapters, found by a headless pass that shows and writes nothing; it
// stops at the one wanted when there is one. The exit code of the pass is its failure.
int find_scenes(const platform::RunOptions& options, const std::string& wanted, std::vector<ListedScene>& found) {
    // What shapes the run (the speed and the sound card set the scenes' times) and none of
    // its outputs, so that no capture an option asks for is written by this pass as well.
    platform::RunOptions quiet;
    quiet.headless = true;
    quiet.data_dir = options.data_dir;
    quiet.speed = options.speed;
    quiet.time_limit_s = options.time_limit_s;
    quiet.sound_card = options.sound_card;
    quiet.title = options.title;
    g_listing = &found;
    g_wanted = wanted;
    const int code = platform::run_program(quiet, &frame_body);
    g_listing = nullptr;
    // The real run starts on a display as a program finds it.
    platform::reset_display();
    return code;
}

}  // namespace

void scene(const char* name) {
    ++g_scene;
    if (g_listing) {
        g_listing->push_back({g_chapter, g_scene, name, (platform::now_ps() - g_chapter_start_ps) / platform::PicosPerMicro});
        if (!g_wanted.empty() && answers_to(g_listing->back(), g_listing->size(), g_wanted)) platform::end_program(0);
        return;
    }
    if (platform::skipping() && g_scene == g_skip_to) platform::end_skip();
    platform::trace("scene", name);
}

int run_chapter(const Chapter& chapter, int argc, char** argv) {
    return run_chapters(chapter.program, std::span<const Chapter>(&chapter, 1), argc, argv);
}

int run_chapters(const char* program, std::span<const Chapter> chapters, int argc, char** argv) {
    const bool player = chapters.size() > 1;
    CLI::App app{player ? std::string(program) + ": the demo's chapters one after another, in one window"
                        : std::string(program) + ": a chapter of the demo, with its music"};
    platform::RunOptions options;
    bool square = false;
    app.add_option("--data", options.data_dir, "read the data files from this folder")->check(CLI::ExistingDirectory);
    app.add_flag("--headless", options.headless, "no window and no sound card, as fast as it runs");
    app.add_option("--trace", options.trace_path, "write each operation as a JSON line to this file");
    auto* frames = app.add_option("--frames", options.frames_dir, "headless: write the display as PNG here");
    app.add_option("--frame-every", options.frame_every_ms, "headless: a frame every this many ms of virtual time")
        ->check(finite_range(MinFrameEveryMs, MaxFrameEveryMs));
    auto* audio = app.add_option("--audio-out", options.audio_out, "headless: write the music to this WAV file");
    auto* record = app.add_option("--record", options.record_path,
                                  "render headless to this video file: .mp4 (H.264, AAC), .webm (VP9, Opus) or .mkv (lossless)")
        ->check(CLI::Validator(
            [](std::string& path) -> std::string {
                return platform::video_container_for(path) ? std::string() : "not a .mp4, .webm or .mkv file: " + path;
            },
            "FILE.mp4|.webm|.mkv"));
    app.add_option_function<std::string>(
           "--record-size",
           [&options](const std::string& text) {
               const std::string why = platform::parse_record_size(text, options.record_width, options.record_height);
               if (!why.empty()) throw CLI::ValidationError("--record-size", why);
           },
           "the video's frame, WIDTHxHEIGHT (default 1600x1200: 5 by 6 per pixel of 320x200)")
        ->needs(record);
    app.add_option("--speed", options.speed, "machine speed factor (2 = twice as fast)")
        ->check(finite_range(MinSpeed, MaxSpeed));
    options.time_limit_s = DefaultTimeLimitS;
    auto* time_limit = app.add_option("--time-limit", options.time_limit_s,
                   "headless: give up after this many seconds of virtual time (default 900 at speed 1)")
        ->check(finite_range(1.0, MaxTimeLimitS));
    app.add_option("--audio-latency", options.audio_latency_ms,
                   "hear the music this many ms later than the sound output says (a device that reports its delay wrongly)")
        ->check(finite_range(-1000.0, 1000.0));
    std::string card = platform::card_format(options.sound_card).option;
    app.add_option("--sound-card", card, sound_card_help())->check(sound_card_word());
    app.add_flag("--fullscreen", options.fullscreen, "start in full screen");
    app.add_flag("--square-pixels", square, "show pixels square instead of at 4:3");
    app.add_flag("--integer-scale", options.integer_scale, "scale by whole multiples only");
    app.add_option("--scale", options.window_scale, "initial window size as a multiple of 320x240")
        ->check(CLI::Range(1, 8));
    std::string start;
    auto* start_option = app.add_option("--start", start, "start at this scene (its name or its number in --list-scenes)")
                             ->type_name("SCENE");
    bool list_scenes = false;
    app.add_flag("--list-scenes", list_scenes, "print the scenes, numbered, with the time each begins at, and exit");
    std::size_t only = 0;
    if (player)
        app.add_option("--chapter", only, "play this chapter alone")->check(CLI::Range(std::size_t{1}, chapters.size()));
    app.set_version_flag("--version", std::string(program) + " " + DEMO_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end well; any other word on the line is a usage error.
        return app.exit(e) == 0 ? 0 : UsageExitCode;
    }
    // A recording is made in virtual time, as fast as it goes.
    if (record->count()) options.headless = true;
    if (!options.headless && (frames->count() || audio->count())) {
        std::cerr << program << ": --frames and --audio-out need --headless\n";
        return UsageExitCode;
    }
    // A slower machine takes longer over the same script.
    if (!time_limit->count()) options.time_limit_s = DefaultTimeLimitS / std::min(options.speed, 1.0);
    options.aspect = square ? platform::Aspect::Square : platform::Aspect::FourThree;
    options.sound_card = *platform::sound_card_named(card);
    options.title = program;
    g_chapters = only > 0 ? chapters.subspan(only - 1, 1) : chapters;
    // Started from a folder without the data set, an installed program finds its own.
    if (options.data_dir.empty()) options.data_dir = platform::default_data_directory(g_chapters.front().module_file);
    g_first_chapter = 0;
    g_first_scene = 0;
    if (list_scenes) {
        std::vector<ListedScene> scenes;
        if (const int code = find_scenes(options, "", scenes); code != 0) return code;
        for (std::size_t n = 1; n <= scenes.size(); ++n) {
            const ListedScene& s = scenes[n - 1];
            std::printf("%3zu  ", n);
            if (player) std::printf("%-9s ", g_chapters[s.chapter].program);
            std::printf("%-10s %s\n", s.name.c_str(), clock_text(s.t_us).c_str());
        }
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::cerr << program << ": cannot write the list of scenes\n";
            return 1;
        }
        return 0;
    }
    if (start_option->count()) {
        std::vector<ListedScene> scenes;
        if (const int code = find_scenes(options, start, scenes); code != 0) return code;
        if (scenes.empty() || !answers_to(scenes.back(), scenes.size(), start)) {
            std::cerr << program << ": --start: no scene " << start << "; the scenes are";
            for (std::size_t n = 1; n <= scenes.size(); ++n) std::cerr << (n > 1 ? ", " : " ") << n << " " << scenes[n - 1].name;
            std::cerr << "\n";
            return UsageExitCode;
        }
        g_first_chapter = scenes.back().chapter;
        g_first_scene = scenes.back().number;
    }
    return platform::run_program(options, &frame_body);
}

}  // namespace runtime
