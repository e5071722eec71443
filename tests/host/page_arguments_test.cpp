// The page's own reader of its arguments: every line the page's address can give is read
// into the run the player's command line makes of it, and anything else is a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_line.h"

namespace {

using host::CommandLine;

// Word lists go to the page's argument reader, and its answer is checked in two ways. Lines it
// accepts are also read by the player's command line reader, and the two results are compared as
// one text built from their fields. Lines it refuses must give the usage exit code and a message
// on standard error. Both tests reach the readers through one helper that builds the argument
// array, with three chapters unless a case says otherwise.
constexpr std::size_t PlayerChapters = 3;

// Takes the reader as a function pointer so both readers get an argv built the same way. The
// result is empty when the line was accepted and holds an exit code otherwise.
std::optional<int> parse(host::ParseArguments reader, std::vector<std::string> words, CommandLine& line,
                         std::size_t chapters = PlayerChapters) {
    // The name goes in before any pointer is taken: a later insert could move the strings and
    // leave argv dangling.
    words.insert(words.begin(), "demo-player");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // The closing null is not counted in argc, as with main: {"--start"} gives argc 2 and three
    // pointers.
    argv.push_back(nullptr);
    return reader("demo-player", chapters, static_cast<int>(words.size()), argv.data(), line);
}

// What the run and the start take from the line.
std::string described(const CommandLine& line) {
    const host::RunOptions& o = line.options;
    // A field left out of this text is not compared, so an option added to the line has to be
    // added here too. An absent start reads "(none)", which keeps it apart from an empty one.
    return "data=" + o.data_dir + " trace=" + o.trace_path + " headless=" + std::to_string(o.headless) +
           " speed=" + std::to_string(o.speed) + " limit=" + std::to_string(o.time_limit_s) +
           " latency=" + std::to_string(o.audio_latency_ms) + " card=" + std::to_string(static_cast<int>(o.sound_card)) +
           " aspect=" + std::to_string(static_cast<int>(o.aspect)) + " title=" + o.title + " loop=" + std::to_string(o.loop) +
           " frames=" + o.frames_dir + " wav=" + o.audio_out + " record=" + o.record_path +
           " only=" + std::to_string(line.only) + " list=" + std::to_string(line.list_scenes) +
           " start=" + (line.start ? *line.start : std::string("(none)"));
}

TEST(PageArguments, ReadsWhatThePlayersCommandLineReads) {
    const std::string data = DEMO_DATA_DIR;
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"--data", data},
        {"--data", data, "--start", "logo"},
        {"--data", data, "--start", "1:23.5", "--chapter", "2"},
        {"--data", data, "--start", "greetings+6.5", "--trace", "/trace.jsonl"},
        {"--chapter", "3", "--trace", "/trace.jsonl", "--data", data},
        {"--data=" + data, "--start=12"},
    };
    for (const auto& words : lines) {
        // Fresh lines for each case, so nothing set by an earlier one can carry over.
        CommandLine page, player;
        const auto page_code = parse(&host::parse_page_arguments, words, page);
        const auto player_code = parse(&host::parse_command_line, words, player);
        std::string said;
        for (const std::string& w : words) said += w + " ";
        EXPECT_FALSE(page_code.has_value()) << said;
        EXPECT_FALSE(player_code.has_value()) << said;
        EXPECT_EQ(described(page), described(player)) << said;
    }
}

TEST(PageArguments, RefusesWhatThePageNeverPasses) {
    const struct {
        std::vector<std::string> words;
        // Differs in one case: with a single chapter even "--chapter 1" is refused, while with
        // three the numbers 0 and 4 fall just outside the range.
        std::size_t chapters;
    } cases[] = {
        {{"--speed", "2"}, PlayerChapters},
        {{"--headless"}, PlayerChapters},
        {{"logo"}, PlayerChapters},
        {{"--chapter", "4"}, PlayerChapters},
        {{"--chapter", "0"}, PlayerChapters},
        {{"--chapter", "2x"}, PlayerChapters},
        {{"--chapter", "1"}, 1},
        {{"--trace", ""}, PlayerChapters},
        {{"--start"}, PlayerChapters},
        {{"--start", "logo", "--start", "title"}, PlayerChapters},
    };
    for (const auto& c : cases) {
        CommandLine line;
        std::string said;
        for (const std::string& w : c.words) said += w + " ";
        testing::internal::CaptureStderr();
        const auto code = parse(&host::parse_page_arguments, c.words, line, c.chapters);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, std::optional<int>(host::UsageExitCode)) << said;
        // Searching backwards from position 0 can match only at the very start, so 0 means the
        // message opens with the program's name.
        EXPECT_EQ(message.rfind("demo-player: ", 0), 0u) << said << ": " << message;
    }
}

}  // namespace
