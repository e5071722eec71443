// The two readers of a program's arguments: the programs' full command line and the few
// options the web page passes from its address.
#pragma once

#include <cstddef>
#include <optional>

#include "host/start.h"

namespace host {

// Well above the longest chapter: a headless run that gets here waits for the music in vain.
constexpr double DefaultTimeLimitS = 900.0;

// The programs' command line, every option with its help (host/command_line.cpp, on CLI11).
std::optional<int> parse_command_line(const char* program, std::size_t chapter_count, int argc, char** argv,
                                      CommandLine& line);

// The page's: --data, --start, --chapter and --trace, which its address can ask for
// (host/web/page_arguments.cpp); the page has no help to print and no other option.
std::optional<int> parse_page_arguments(const char* program, std::size_t chapter_count, int argc, char** argv,
                                        CommandLine& line);

}  // namespace host
