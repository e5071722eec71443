// The program's start once its arguments are read: the scene list, the start at a scene or a
// moment, the run.
#include "host/start.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "host/data_location.h"
#include "host/options.h"
#include "host/outputs.h"
#include "host/run.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/sound_card.h"
#include "machine/stop.h"
#include "os/console.h"
#include "os/files.h"
#include "os/stop_signals.h"
#include "runtime/data_set.h"

namespace host {

using namespace machine;

namespace {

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
int find_scenes(const RunOptions& options, const std::string& wanted, std::vector<runtime::ListedScene>& found) {
    // The run as asked for, without its outputs, so that no capture an option asks for is
    // written by this pass as well.
    RunOptions quiet = options;
    clear_outputs(quiet);
    quiet.headless = true;
    runtime::list_scenes_into(&found, wanted);
    const int code = run_program(quiet, &runtime::play_chapters);
    runtime::list_scenes_into(nullptr);
    // The real run starts on a display as a program finds it.
    machine::reset_display();
    return code;
}


// Prints the scenes of the chapters played, numbered through, each with the time it begins
// at in its chapter; with several chapters, also its chapter and the time in the whole run,
// the one a recording of it shows.
int print_scenes(const char* program, const RunOptions& options, std::span<const runtime::Chapter> played, bool player) {
    std::vector<runtime::ListedScene> scenes;
    if (const int code = find_scenes(options, "", scenes); code != 0) return code;
    if (player)
        std::printf("  #  %-9s %-10s %11s  %11s\n", "chapter", "scene", "in chapter", "in demo");
    else
        std::printf("  #  %-10s %11s\n", "scene", "begins at");
    for (std::size_t n = 1; n <= scenes.size(); ++n) {
        const runtime::ListedScene& s = scenes[n - 1];
        std::printf("%3zu  ", n);
        if (player) std::printf("%-9s ", played[s.chapter].program);
        std::printf("%-10s %11s", s.name.c_str(), clock_text(s.t_us).c_str());
        if (player) std::printf("  %11s", clock_text(s.chapter_ps / PicosPerMicro + s.t_us).c_str());
        std::printf("\n");
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::cerr << program << ": cannot write the list of scenes\n";
        return 1;
    }
    return 0;
}

// A time as --start takes it: seconds, "M:SS.s" or "H:MM:SS.s", with a point or a colon (a
// plain whole number is a scene's); nullopt when the text is none such.
std::optional<double> seconds_of(const std::string& text, bool whole_number_too) {
    if (text.empty() || (!whole_number_too && text.find_first_of(".:") == std::string::npos)) return std::nullopt;
    double seconds = 0.0;
    std::size_t from = 0;
    for (int field = 0;; ++field) {
        const std::size_t colon = text.find(':', from);
        const std::string part = text.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        const bool last = colon == std::string::npos;
        // Every field but the last is whole; the ones after the first stay below 60.
        if (part.empty() || field > 2 || part.find_first_not_of(last ? "0123456789." : "0123456789") != std::string::npos ||
            part.front() == '.' || std::count(part.begin(), part.end(), '.') > 1)
            return std::nullopt;
        const double value = std::stod(part);
        if (field > 0 && value >= 60.0) return std::nullopt;
        seconds = seconds * 60.0 + value;
        if (last) break;
        from = colon + 1;
    }
    return std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
}

void list_the_scenes(const std::vector<runtime::ListedScene>& scenes) {
    for (std::size_t n = 1; n <= scenes.size(); ++n) std::cerr << (n > 1 ? ", " : " ") << n << " " << scenes[n - 1].name;
    std::cerr << "\n";
}

// Sets the run to start at the scene named, at a time, or at a time into a scene; an exit
// code when there is none such.
std::optional<int> start_at(const char* program, const RunOptions& options, std::span<const runtime::Chapter> played,
                            const std::string& start) {
    std::vector<runtime::ListedScene> scenes;
    std::optional<double> at = seconds_of(start, false);
    std::string scene = start;
    std::optional<double> into;
    if (const auto plus = start.rfind('+'); !at && plus != std::string::npos && plus > 0) {
        into = seconds_of(start.substr(plus + 1), true);
        if (into) scene = start.substr(0, plus);
    }
    if (!at && !into) {
        if (const int code = find_scenes(options, start, scenes); code != 0) return code;
        if (scenes.empty() || !runtime::answers_to(scenes.back(), scenes.size(), start)) {
            std::cerr << program << ": --start: no scene " << start << "; the scenes are";
            list_the_scenes(scenes);
            return UsageExitCode;
        }
        runtime::set_chapters(played, scenes.back().chapter, scenes.back().number, scenes.back().chapter_ps);
        return std::nullopt;
    }
    // A time: the whole run is passed through, for its chapters' starts and its length.
    if (const int code = find_scenes(options, "", scenes); code != 0) return code;
    std::uint64_t ps = 0;
    if (into) {
        std::size_t n = 1;
        while (n <= scenes.size() && !runtime::answers_to(scenes[n - 1], n, scene)) ++n;
        if (n > scenes.size()) {
            std::cerr << program << ": --start: no scene " << scene << "; the scenes are";
            list_the_scenes(scenes);
            return UsageExitCode;
        }
        const runtime::ListedScene& s = scenes[n - 1];
        ps = s.chapter_ps + s.t_us * PicosPerMicro + static_cast<std::uint64_t>(*into * static_cast<double>(PicosPerSecond));
    } else {
        // In the chapters' own times: a chapter of the player starts where those before it end.
        ps = static_cast<std::uint64_t>(*at * static_cast<double>(PicosPerSecond)) + (scenes.empty() ? 0 : scenes.front().chapter_ps);
    }
    const std::uint64_t end = runtime::listed_end_ps();
    if (ps >= end) {
        const std::uint64_t first = scenes.empty() ? 0 : scenes.front().chapter_ps;
        std::cerr << program << ": --start " << start << ": the " << (played.size() > 1 ? "demo" : "chapter") << " lasts "
                  << clock_text((end - first) / PicosPerMicro) << "\n";
        return UsageExitCode;
    }
    // The chapter the moment lies in is played from its start, unseen, up to the moment.
    std::size_t chapter = 0;
    std::uint64_t chapter_ps = 0;
    for (const runtime::ListedScene& s : scenes)
        if (s.chapter_ps <= ps) {
            chapter = s.chapter;
            chapter_ps = s.chapter_ps;
        }
    runtime::set_chapters(played, chapter, 0, chapter_ps);
    // A chapter's own start is played live from its first operation.
    if (ps > chapter_ps) runtime::start_at_moment(ps);
    return std::nullopt;
}

int play(ParseArguments parse, const char* program, std::span<const runtime::Chapter> chapters, int argc, char** argv) {
    // First of all: a stop signal while the command line is read ends the run in order too.
    os::install_stop_signals(machine::note_stop_signal);
    CommandLine line;
    if (const auto code = parse(program, chapters.size(), argc, argv, line)) return *code;
    RunOptions& options = line.options;
    const std::span<const runtime::Chapter> played = line.only > 0 ? chapters.subspan(line.only - 1, 1) : chapters;
    runtime::set_chapters(played);
    runtime::set_loop(options.loop);
    // Started from a folder without the data set, a program finds its build tree's or its
    // installed one; with none, the user learns where it looked before the run fails on it.
    bool data_found = true;
    if (options.data_dir.empty()) {
        std::string searched;
        options.data_dir = default_data_directory(played.front().module_file, searched);
        data_found = searched.empty();
        if (!searched.empty())
            std::cerr << program << ": no data set: " << played.front().module_file << " is in none of " << searched
                      << " (--data DIR names the folder it is in)\n";
    }
    if (outputs_clash(program, options)) return UsageExitCode;
    if (output_folder_missing(program, options)) return 1;
    remove_stale_temporaries_of(options);
    // A file-size limit (ulimit -f) is a write that fails and is reported, not a silent death.
    os::fail_writes_past_size_limit();
    if (line.list_scenes) return print_scenes(program, options, played, chapters.size() > 1);
    // A window seeks: where each chapter begins lets a seek play only the chapter it lands in.
    // A run that can only end in its message (no data set, no sound card) says it once, in the
    // window; a pass that fails leaves the starts unknown.
    runtime::know_chapter_starts({});
    if (!options.headless && played.size() > 1 && data_found && options.sound_card != machine::SoundCard::None) {
        std::vector<runtime::ListedScene> scenes;
        if (find_scenes(options, "", scenes) == 0) {
            std::vector<std::uint64_t> starts(played.size(), UINT64_MAX);
            for (const runtime::ListedScene& s : scenes) starts[s.chapter] = s.chapter_ps;
            runtime::know_chapter_starts(std::move(starts));
        }
    }
    if (line.start)
        if (const auto code = start_at(program, options, played, *line.start)) return *code;
    return run_program(options, &runtime::play_chapters);
}

}  // namespace

int start_chapters_with(ParseArguments parse, const char* program, std::span<const runtime::Chapter> chapters, int argc,
                        char** argv) {
    os::take_standard_streams();
    return os::end_of_program(play(parse, program, chapters, argc, argv));
}

}  // namespace host
