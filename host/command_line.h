// What a program's start reads from its arguments, and the two readers of them: the programs'
// full command line and the few options the web page passes from its address.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "host/options.h"
#include "runtime/program.h"

namespace host {

constexpr int UsageExitCode = 2;

// Well above the longest chapter: a headless run that gets here waits for the music in vain.
constexpr double DefaultTimeLimitS = 900.0;

// What the command line asks for, beyond the run's options.
struct CommandLine {
    RunOptions options;
    std::size_t only = 0;  // --chapter: the one chapter played, from 1; 0: all
    bool list_scenes = false;
    std::optional<std::string> start;  // --start: the scene
};

// Reads the arguments of a program of chapter_count chapters into line; an exit code when the
// program ends here (--help, --version, a usage error).
using ParseArguments = std::optional<int> (*)(const char* program, std::size_t chapter_count, int argc, char** argv,
                                              CommandLine& line);

// The programs' command line, every option with its help (host/command_line.cpp, on CLI11).
std::optional<int> parse_command_line(const char* program, std::size_t chapter_count, int argc, char** argv,
                                      CommandLine& line);

// The page's: --data, --start, --chapter and --trace, which its address can ask for
// (host/web/page_arguments.cpp); the page has no help to print and no other option.
std::optional<int> parse_page_arguments(const char* program, std::size_t chapter_count, int argc, char** argv,
                                        CommandLine& line);

// The program's start after its arguments are read by parse: the scene list, the start at a
// scene or a moment, the run; its exit code.
int start_chapters_with(ParseArguments parse, const char* program, std::span<const runtime::Chapter> chapters, int argc,
                        char** argv);

}  // namespace host
