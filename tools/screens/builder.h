// The three text screens of chapter three, and what the chapter needs of each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/formats/txp_file.h"

namespace tools {

constexpr std::string_view PromptText = "C:\\>";

// A screen that the chapter shows with the cursor after a "C:\>" prompt at the start of
// prompt_row, and types into: the rest of that row and the typing rows must be blank, in a
// colour in which typed letters show.
struct ScreenRole {
    std::string name;  // data/screens/NAME.txt becomes NAME.txp
    int prompt_row = 0;
    std::vector<int> typing_rows;
};

const std::vector<ScreenRole>& screen_roles();

// False and why when the screen does not give the prompt and blank rows the role asks for.
bool check_screen_role(const TextScreenImage& image, const ScreenRole& role, std::string& why);

}  // namespace tools
