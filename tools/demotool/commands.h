// The subcommands of demotool, each area adding its own.
#pragma once

#include <CLI/CLI.hpp>

namespace tools {

// Each adds its subcommands to the app; a subcommand's callback sets exit_code.
void add_picture_commands(CLI::App& app, int& exit_code);  // rlp, pic, preview
void add_font_commands(CLI::App& app, int& exit_code);     // fnt
void add_screen_commands(CLI::App& app, int& exit_code);   // txp
void add_music_commands(CLI::App& app, int& exit_code);    // mod
void add_sheet_command(CLI::App& app, int& exit_code);     // sheet

}  // namespace tools
