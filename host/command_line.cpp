// The programs' command line: every option with its help, on CLI11.
#include "host/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "host/offline/run_length.h"
#include "host/offline/video_export.h"
#include "host/outputs.h"
#include "host/version.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/sound_card.h"
#include "os/utf8.h"

namespace host {

namespace {

// What Escape does, the same words in the help, the manual page and the README.
constexpr const char* EscapeHelp =
    "ends the program with exit status 0: a chapter's program, or demo-player with the whole demo; "
    "closing the window does the same";

// A machine between a hundredth and a hundred times the profile: beyond that the costs of
// single operations round to nothing and virtual time stands still.
constexpr double MinSpeed = 0.01;
constexpr double MaxSpeed = 100.0;
// Frames no closer than one retrace of the display, and at least one an hour.
constexpr double MinFrameEveryMs = 1000.0 / machine::RefreshHz;
// One hour in milliseconds.
constexpr double MaxFrameEveryMs = 3'600'000.0;
// One day in seconds.
constexpr double MaxTimeLimitS = 86'400.0;
constexpr int MaxWindowScale = 8;
constexpr double MaxAudioLatencyMs = 1000.0;

// Numbers in the help as a person writes them: 14.2681, 3600000, 0.01.
std::string number_text(double v) {
    char text[32];
    // Whole numbers need %.0f: %.6g would print 3600000 as 3.6e+06. Other values are rounded to
    // six significant digits, which as_printed allows for.
    std::snprintf(text, sizeof text, v == std::floor(v) ? "%.0f" : "%.6g", v);
    return text;
}

// Each option shows the word its help speaks of (FILE, MS, N), never CLI11's type, its range
// or what it needs: the help's own words say those.
class PlainFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override {
        // A flag takes no value, so nothing follows its name.
        if (option->get_type_size() == 0) return {};
        // CLI11 appends each validator's description to the type name after a colon, as in "MS:in
        // [14.2681, 3600000]". Cutting at the first colon leaves "MS"; without a colon find gives
        // npos and the whole name stays.
        const std::string type = option->get_type_name();
        return " " + type.substr(0, type.find(':'));
    }
};

// The keys of the window (and the page), after the options.
std::string keys_help() {
    struct Key {
        const char* keys;
        const char* does;
    };
    static constexpr Key Keys[] = {
        {"Escape", EscapeHelp},
        {"P", "pauses the demo and its music together; again, goes on from where they stood"},
        {"Page Down", "skips to the next scene, as it is when the demo is played to it"},
        {"Page Up", "goes back to the scene before"},
        {"Left, Right", "seeks 5 s back or on, to the picture and the music of that moment"},
        {"Home", "goes back to the start"},
        {". and ,", "while paused, step one retrace on or back"},
        {"Tab", "shows or hides where the run is: scene, times, the music's order and row, the sound card"},
        {"F11, Alt+Enter", "toggles full screen"},
        {"F12", "saves the display as a PNG in the current folder, named with the program and the virtual time"},
        {"any other key", "a key press for the demo, where a scene waits for one"},
    };
    std::string help = "Keys in the window:\n";
    for (const Key& key : Keys) {
        // The indent, the padded key column, the space and the newline take 20 characters, which
        // leaves 139 for the text. snprintf cuts a longer one and its newline with it, so the next
        // key would run on in the same line.
        char line[160];
        std::snprintf(line, sizeof line, "  %-16s %s\n", key.keys, key.does);
        help += line;
    }
    return help;
}

// A number as a user writes one: decimal, an exponent allowed; not CLI11's hexadecimal
// ("0x10" as 16), octal or binary, which no one means on these options.
bool decimal_number(const std::string& text, double& v) {
    // One index walks the text from left to right, and each part moves it past what it accepts.
    // The caller's v is written only when the whole text has passed.
    std::size_t i = 0;
    // Moves i past a run of digits and returns how many there were, perhaps none.
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and
    // "-" do not. "nan" and "inf" stop here too, having no digit.
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent mark must have a digit after it: "1e3" passes, "1e" and "1e+" do not.
        if (digits() == 0) return false;
    }
    // Anything left over refuses the text: "0x10" stops at the x, with i at 1 of 4.
    if (i != text.size()) return false;
    v = std::strtod(text.c_str(), nullptr);
    return true;
}

// A bound as --help and the message print it, and read back.
double as_printed(double bound) {
    // Starts from the bound itself, which stands if its printed form cannot be read back.
    double v = bound;
    decimal_number(number_text(bound), v);
    return v;
}

// CLI11's Range lets NaN through; this one takes only finite decimal numbers between its
// bounds, and the bounds as printed (six digits: 14.2681 for a retrace) too.
CLI::Validator finite_range(double low, double high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            double v = 0.0;
            if (!decimal_number(text, v)) return "not a number: " + text;
            // min and max widen the range to the printed bounds, whichever way the rounding went,
            // so a user can type the very limit that the help shows. A text such as "1e999" is
            // well formed but reads as infinity, and is refused here.
            if (!(std::isfinite(v) && v >= std::min(low, as_printed(low)) && v <= std::max(high, as_printed(high))))
                return "must lie between " + number_text(low) + " and " + number_text(high) + ", not " + text;
            // To CLI11 an empty string means that the value is accepted; any other string is the
            // error message.
            return {};
        },
        "in [" + number_text(low) + ", " + number_text(high) + "]");
}

// The cards --sound-card takes, each with what it plays at, for --help.
std::string sound_card_help() {
    std::string help = "the card the music plays on, at its rate and depth:";
    for (const machine::CardFormat& card : machine::sound_cards()) {
        help += std::string(" ") + card.option + " (" + card.name;
        // A card with no rate is listed by its name alone.
        if (card.rate > 0) help += ", " + machine::format_text(card);
        // The word "default" is tied to the Gus card here, while the card used without the option
        // comes from RunOptions; a change to one needs the other changed as well.
        help += card.card == machine::SoundCard::Gus ? ", the default)" : ")";
    }
    return help;
}

CLI::Validator sound_card_word() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // Accepts just the words that sound_card_named knows, which parse_command_line relies
            // on when it dereferences the result for the chosen card.
            if (machine::sound_card_named(text)) return {};
            std::string known;
            for (const machine::CardFormat& card : machine::sound_cards())
                known += std::string(known.empty() ? "" : ", ") + card.option;
            return "no sound card '" + text + "' (" + known + ")";
        },
        "CARD");
}


// The options that say how an output is made, each listed right after its output.
struct OutputSetting {
    // Points to the RunOptions member that holds the output's path. It is matched with
    // Output::path to find the option these settings belong to.
    std::string RunOptions::* output;
    void (*add)(CLI::App& app, CLI::Option& output, RunOptions& options);
};

// An entry takes effect only if its member is also the path of an entry in Outputs; otherwise its
// add is not called and its options do not exist.
const OutputSetting OutputSettings[] = {
    {&RunOptions::frames_dir,
     [](CLI::App& app, CLI::Option&, RunOptions& options) {
         app.add_option("--frame-every", options.frame_every_ms,
                        "headless: a frame every MS of virtual time, from " + number_text(MinFrameEveryMs) +
                            " (one retrace, the default) to " + number_text(MaxFrameEveryMs))
             ->type_name("MS")
             ->check(finite_range(MinFrameEveryMs, MaxFrameEveryMs));
     }},
    {&RunOptions::record_path,
     [](CLI::App& app, CLI::Option& record, RunOptions& options) {
         // Joins the check for an empty path that the option already has from parse_command_line.
         record.check(CLI::Validator(
             [](std::string& path) -> std::string {
                 return video_container_for(path) ? std::string() : "not a .mp4, .webm or .mkv file: " + path;
             },
             "FILE.mp4|.webm|.mkv"));
         // The callback splits one word into width and height, so it holds options by reference;
         // they belong to the caller's CommandLine and outlive the parse. needs makes
         // --record-size without --record a usage error.
         app.add_option_function<std::string>(
                "--record-size",
                [&options](const std::string& text) {
                    const std::string why = parse_record_size(text, options.record_width, options.record_height);
                    // ValidationError is one of CLI11's parse errors, so it ends in the same catch
                    // as a failed check.
                    if (!why.empty()) throw CLI::ValidationError("--record-size", why);
                },
                "with --record: the video's frame (default 1600x1200: 5 by 6 per pixel of 320x200)")
             ->type_name("WIDTHxHEIGHT")
             ->needs(&record);
     }},
};

}  // namespace

// Returns nothing when the program should go on with line filled in, or the exit status when it
// should stop: 0 after --help or --version, UsageExitCode after a wrong line. The options are
// bound to variables by reference, so they get their values during app.parse; the settings that
// depend on several options are worked out after it.
std::optional<int> parse_command_line(const char* program, std::size_t chapter_count, int argc, char** argv,
                                      CommandLine& line) {
    const bool player = chapter_count > 1;
    RunOptions& options = line.options;
    CLI::App app{player ? std::string(program) + ": the demo's chapters one after another, in one window"
                        : std::string(program) + ": a chapter of the demo, with its music"};
    app.formatter(std::make_shared<PlainFormatter>());
    app.footer(keys_help());
    bool square = false;
    app.add_option("--data", options.data_dir, "read the data files from this folder")
        ->type_name("DIR")
        ->check(CLI::Validator(
            [](std::string& folder) {
                // The error_code form keeps a failed lookup from throwing; such a folder counts as
                // missing.
                std::error_code ec;
                return std::filesystem::is_directory(os::utf8_path(folder), ec) ? std::string()
                                                                            : "Directory does not exist: " + folder;
            },
            ""));
    app.add_flag("--headless", options.headless, "no window and no sound card, as fast as it runs");
    // Holds the option made for each entry of Outputs, under the same index, so that the loops
    // after the parse can ask which outputs were given.
    std::array<CLI::Option*, Outputs.size()> given{};
    for (std::size_t i = 0; i < Outputs.size(); ++i) {
        const Output& output = Outputs[i];
        given[i] = app.add_option(output.option, options.*output.path, output.help)
                       ->check(CLI::Validator(
                           [](std::string& path) { return path.empty() ? std::string("an empty path names no file") : std::string(); },
                           ""))
                       ->type_name(output.kind == OutputKind::Frames ? "DIR" : "FILE");
        // Adds an output's settings at once, before the next output, because the help lists
        // options in the order they were added.
        for (const OutputSetting& setting : OutputSettings)
            if (setting.output == output.path) setting.add(app, *given[i], options);
    }
    app.add_option("--speed", options.speed,
                   "the period machine's speed (2 = twice as fast), from " + number_text(MinSpeed) + " to " +
                       number_text(MaxSpeed))
        ->type_name("X")
        ->check(finite_range(MinSpeed, MaxSpeed));
    // Set before the parse and worked out again after it if the option was not given: at speed 0.5
    // the limit is 900 / 0.5 = 1800 s, at speed 2 it stays 900 s. A limit the user gives is not
    // divided.
    options.time_limit_s = DefaultTimeLimitS;
    auto* time_limit = app.add_option("--time-limit", options.time_limit_s,
                   "headless: give up after S seconds of virtual time, from 1 to " + number_text(MaxTimeLimitS) +
                       " (default " + number_text(DefaultTimeLimitS) + ", divided by the speed below 1)")
        ->type_name("S")
        ->check(finite_range(1.0, MaxTimeLimitS));
    app.add_option("--audio-latency", options.audio_latency_ms,
                   "hear the music MS later than the sound output says (a device that reports its delay wrongly), "
                   "from " + number_text(-MaxAudioLatencyMs) + " to " + number_text(MaxAudioLatencyMs))
        ->type_name("MS")
        ->check(finite_range(-MaxAudioLatencyMs, MaxAudioLatencyMs));
    // Starts as the default card's own option word, so the lookup after the parse has a word to
    // find when --sound-card is absent.
    std::string card = machine::card_format(options.sound_card).option;
    app.add_option("--sound-card", card, sound_card_help())->type_name("CARD")->check(sound_card_word());
    app.add_flag("--fullscreen", options.fullscreen, "start in full screen");
    app.add_flag("--square-pixels", square, "show pixels square instead of at 4:3");
    app.add_flag("--integer-scale", options.integer_scale, "scale by whole multiples only");
    app.add_option("--scale", options.window_scale,
                   "the window's size at the start, N times 320x240, N from 1 to " + std::to_string(MaxWindowScale) +
                       " (made smaller where the screen is smaller)")
        ->type_name("N")
        ->check(CLI::Range(1, MaxWindowScale));
    // No check is attached, so the parse accepts any text here; it is handed on in line.start,
    // which is left alone when the option is not given.
    std::string start;
    auto* start_option =
        app.add_option("--start", start,
                       std::string("start at this scene (its name or its number in --list-scenes), at a time (1:23.5 or "
                                   "83.5, from the start of the ") +
                           (player ? "demo" : "chapter") + "), or a time into a scene (SCENE+2.5)")
            ->type_name("SCENE|TIME");
    app.add_flag("--loop", options.loop, "play again from the start after the end, until Escape or a stop signal");
    app.add_flag("--list-scenes", line.list_scenes,
                 player ? "print the scenes, numbered, each with its chapter and the time it begins at in its chapter "
                          "and in the whole demo, and exit"
                        : "print the scenes, numbered, with the time each begins at, and exit");
    // With a single chapter the option does not exist, and CLI11 refuses it as unknown.
    if (player)
        app.add_option("--chapter", line.only, "play chapter N alone, from 1 to " + std::to_string(chapter_count))
            ->type_name("N")
            ->check(CLI::Range(std::size_t{1}, chapter_count));
    app.set_version_flag("--version", version_text(program));
    try {
        // CLI11 reports --help and --version by exception as well as real errors; app.exit prints
        // the fitting text and returns 0 for those two.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end well; any other word on the line is a usage error.
        return app.exit(e) == 0 ? 0 : UsageExitCode;
    }
    // A recording is made in virtual time, as fast as it goes: asking for it is asking for that.
    for (std::size_t i = 0; i < Outputs.size(); ++i)
        if (Outputs[i].run == OutputRun::MakesHeadless && given[i]->count()) options.headless = true;
    // Must follow the loop above: an output that makes the run headless also satisfies one that
    // needs it, so the two can be given together without --headless.
    for (std::size_t i = 0; i < Outputs.size() && !options.headless; ++i)
        if (Outputs[i].run == OutputRun::NeedsHeadless && given[i]->count()) {
            std::cerr << program << ": " << needs_headless_message() << "\n";
            return UsageExitCode;
        }
    // A slower machine takes longer over the same script.
    if (!time_limit->count()) options.time_limit_s = DefaultTimeLimitS / std::min(options.speed, 1.0);
    options.aspect = square ? Aspect::Square : Aspect::FourThree;
    // The dereference relies on card being either the default's own word or one that
    // sound_card_word has let through.
    options.sound_card = *machine::sound_card_named(card);
    options.title = program;
    options.length_pass = is_length_pass();
    if (start_option->count()) line.start = start;
    // headless is settled by now, so --loop is refused with an output that implies a headless run,
    // not just with --headless itself.
    if (options.loop && options.headless) {
        std::cerr << program << ": --loop plays in a window; a headless run plays once\n";
        return UsageExitCode;
    }
    return std::nullopt;
}

int start_chapter(const runtime::Chapter& chapter, int argc, char** argv) {
    // The span covers the caller's single chapter without copying it. A count of 1 also makes
    // parse_command_line leave out --chapter and word its help for one chapter.
    return start_chapters(chapter.program, std::span<const runtime::Chapter>(&chapter, 1), argc, argv);
}

int start_chapters(const char* program, std::span<const runtime::Chapter> chapters, int argc, char** argv) {
    // The parser is passed as a function pointer; parse_page_arguments has the same signature.
    return start_chapters_with(&parse_command_line, program, chapters, argc, argv);
}

}  // namespace host
