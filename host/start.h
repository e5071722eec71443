// Where a program starts: a chapter's main or the player's hands its chapters to the host,
// which reads its arguments and plays them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "host/options.h"
#include "runtime/program.h"

namespace host {

// A chapter's main(): parses the command line and runs the chapter.
int start_chapter(const runtime::Chapter& chapter, int argc, char** argv);

// The player's main(): the chapters one after another in one run and one window, each
// started as its own program starts it; `--chapter N` plays the Nth alone.
int start_chapters(const char* program, std::span<const runtime::Chapter> chapters, int argc, char** argv);

constexpr int UsageExitCode = 2;

// What the arguments ask for, beyond the run's options.
struct CommandLine {
    RunOptions options;
    std::size_t only = 0;  // --chapter: the one chapter played, from 1; 0: all
    bool list_scenes = false;
    std::optional<std::string> start;  // --start: the scene
};

// Reads the arguments of a program of chapter_count chapters into line; an exit code when the
// program ends here (--help, --version, a usage error). The programs' reader is their command
// line's, the page's its own (host/command_line.h).
using ParseArguments = std::optional<int> (*)(const char* program, std::size_t chapter_count, int argc, char** argv,
                                              CommandLine& line);

// The start once parse has read the arguments: the scene list, the start at a scene or a
// moment, the run; the program's exit code. start_chapters is this with the build's reader.
int start_chapters_with(ParseArguments parse, const char* program, std::span<const runtime::Chapter> chapters, int argc,
                        char** argv);

}  // namespace host
