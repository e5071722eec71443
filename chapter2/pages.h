// The heading page of chapter two.
#pragma once

namespace chapter2 {

// Loads the font (its colours show at once) and draws the chapter's heading.
void show_chapter_two_page();

}  // namespace chapter2
