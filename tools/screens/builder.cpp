// The data builder's part for "boot.txp", "mem.txp" and "infonc.txp".
#include "tools/screens/builder.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/databuild/builders.h"
#include "tools/screens/markup.h"

namespace tools {

namespace {

constexpr int ForegroundMask = 0x0F;
constexpr int BackgroundShift = 4;
constexpr int BackgroundMask = 0x07;

bool shows_typing(std::uint8_t attribute) {
    return (attribute & ForegroundMask) != ((attribute >> BackgroundShift) & BackgroundMask);
}

// The cells from column on must be blank in a colour that shows what is typed there.
bool blank_from(const TextScreenImage& image, int row, int column, std::string& why) {
    for (int c = column; c < TxpColumns; ++c) {
        const std::size_t at = cell_offset(row, c);
        if (image[at] != BlankCharacter || !shows_typing(image[at + 1])) {
            why = "row " + std::to_string(row) + ", column " + std::to_string(c) +
                  " is not a blank cell that typed letters would show in";
            return false;
        }
    }
    return true;
}

}  // namespace

const std::vector<ScreenRole>& screen_roles() {
    // The boot screen gets "list" typed after its prompt, the refusal on the next row, an empty
    // row and a new prompt with "mem"; the other two only show the cursor after the prompt.
    static const std::vector<ScreenRole> roles = {
        {"boot", 15, {16, 17, 18}},
        {"mem", 16, {}},
        {"infonc", 23, {}},
    };
    return roles;
}

bool check_screen_role(const TextScreenImage& image, const ScreenRole& role, std::string& why) {
    const std::string row = txp_row(image, role.prompt_row);
    if (row.compare(0, PromptText.size(), PromptText) != 0) {
        why = "row " + std::to_string(role.prompt_row) + " does not start with the prompt " + std::string(PromptText);
        return false;
    }
    if (!blank_from(image, role.prompt_row, static_cast<int>(PromptText.size()), why)) return false;
    for (int r : role.typing_rows)
        if (!blank_from(image, r, 0, why)) return false;
    return true;
}

bool build_text_screens(const BuildPaths& paths) {
    bool ok = true;
    for (const ScreenRole& role : screen_roles()) {
        const std::string source_path = paths.sources + "/screens/" + role.name + ".txt";
        std::ifstream in(source_path);
        std::stringstream source;
        source << in.rdbuf();
        TextScreenImage image;
        std::string why;
        if (!in) {
            why = "cannot read it";
        } else if (compile_screen_source(source.str(), image, why) && check_screen_role(image, role, why)) {
            const std::string out = paths.out + "/" + role.name + ".txp";
            if (write_txp_file(out, image)) {
                note_made(paths, role.name + std::string(".txp"));
                continue;
            }
            why = "cannot write " + out;
        }
        std::cerr << "build_text_screens: " << source_path << ": " << why << "\n";
        ok = false;
    }
    return ok;
}

}  // namespace tools
