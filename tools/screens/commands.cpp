// demotool txp: preview a text screen, compile a screen source, print a screen as a source.
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "tools/demotool/commands.h"
#include "tools/font/preview.h"
#include "tools/screens/markup.h"
#include "tools/screens/preview.h"

namespace tools {

namespace {

// Registers the txp command and its three subcommands, which turn a screen image into a PNG, a
// source into a screen image, and a screen image back into a source on standard output.
// Registration only binds the arguments to one shared ScreenOptions; the work is done in the
// callbacks, which CLI11 runs while it parses the command line. One set of options is enough
// because exactly one subcommand must be given. A failure prints its reason to standard error and
// puts 1 in exit_code, which a success leaves as it was.
struct ScreenOptions {
    std::string in;
    std::string out;
    std::vector<int> cursor;
    int scale = 1;
};

}  // namespace

void add_screen_commands(CLI::App& app, int& exit_code) {
    // Each callback holds its own copy of this pointer, so the options outlive this function;
    // exit_code is held by reference and must still exist when the command line is parsed.
    auto options = std::make_shared<ScreenOptions>();
    CLI::App* txp = app.add_subcommand("txp", "TXP text screens: preview, compile from a source, dump");
    txp->require_subcommand(1);

    CLI::App* preview = txp->add_subcommand("preview", "the screen as the text mode shows it, 720x400");
    preview->add_option("in", options->in, "TXP file")->required();
    preview->add_option("out", options->out, "PNG file")->required();
    preview->add_option("--cursor", options->cursor, "show the cursor at ROW COLUMN")->expected(2);
    preview->add_option("--scale", options->scale, "magnification")->default_val(1)->check(CLI::Range(1, 4));
    preview->callback([options, &exit_code] {
        // Without --cursor the vector is empty, and row -1 with column 0 is passed on.
        const int row = options->cursor.size() == 2 ? options->cursor[0] : -1;
        const int column = options->cursor.size() == 2 ? options->cursor[1] : 0;
        const machine::RgbImage image = render_txp(options->in, row, column);
        if (image.width == 0) {
            std::cerr << "txp preview: cannot read " << options->in << "\n";
            exit_code = 1;
        } else if (!save_png(options->out, magnify(image, options->scale, options->scale))) {
            std::cerr << "txp preview: cannot write " << options->out << "\n";
            exit_code = 1;
        }
    });

    CLI::App* compile = txp->add_subcommand("compile", "a screen source (UTF-8 text with colour marks) to TXP");
    compile->add_option("in", options->in, "source file")->required();
    compile->add_option("out", options->out, "TXP file")->required();
    compile->callback([options, &exit_code] {
        std::ifstream in(options->in);
        std::stringstream source;
        source << in.rdbuf();
        TextScreenImage image;
        std::string why;
        // Tested before compiling, because an unread file gives an empty source, which would be
        // reported as a header without its "---" line.
        if (!in) {
            std::cerr << "txp compile: cannot read " << options->in << "\n";
            exit_code = 1;
        } else if (!compile_screen_source(source.str(), image, why)) {
            std::cerr << "txp compile: " << options->in << ": " << why << "\n";
            exit_code = 1;
        } else if (!write_txp_file(options->out, image)) {
            std::cerr << "txp compile: cannot write " << options->out << "\n";
            exit_code = 1;
        }
    });

    CLI::App* dump = txp->add_subcommand("dump", "print a screen as a source that compiles back to it");
    dump->add_option("in", options->in, "TXP file")->required();
    dump->callback([options, &exit_code] {
        TextScreenImage image;
        std::string why;
        if (!read_txp_file(options->in, image, why)) {
            std::cerr << "txp dump: " << why << "\n";
            exit_code = 1;
            return;
        }
        std::cout << decompile_screen(image);
    });
}

}  // namespace tools
