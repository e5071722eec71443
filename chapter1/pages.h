// The title, subtitle and credits pages of chapter one.
#pragma once

namespace chapter1 {

constexpr int FirstTitlePage = 1;
constexpr int LastTitlePage = 5;

// Loads the font (its colours show at once) and draws page n, 1 to 5, line by line.
void show_title_page(int n);

}  // namespace chapter1
