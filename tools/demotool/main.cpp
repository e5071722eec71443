// demotool: encode, decode and preview the data formats of the demo.
#include "host/version.h"
#include "tools/demotool/commands.h"

// Gathers every area's subcommands on one app, then parses once; the chosen callback runs during
// that parse and leaves its result in exit_code.
int main(int argc, char** argv) {
    CLI::App app{"demotool: RLP, PIC, FNT, TXP and MOD tools of the demo"};
    app.require_subcommand(1);
    app.set_version_flag("--version", host::version_text("demotool"));
    int exit_code = 0;
    tools::add_picture_commands(app, exit_code);
    tools::add_font_commands(app, exit_code);
    tools::add_screen_commands(app, exit_code);
    tools::add_music_commands(app, exit_code);
    tools::add_sheet_command(app, exit_code);
    // Returns from main itself on a parse error, --help or --version, so exit_code counts only
    // after a successful parse.
    CLI11_PARSE(app, argc, argv);
    return exit_code;
}
