// The heading and the closing page of chapter three.
#pragma once

namespace chapter3 {

constexpr int HeadingPage = 1;
constexpr int ClosingPage = 2;

// Loads the font (its colours show at once) and draws page 1, the heading; any other number
// draws page 2, the closing words.
void show_chapter_three_page(int page);

}  // namespace chapter3
