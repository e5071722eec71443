// The greetings scroller that closes chapter two.
#pragma once

#include <string_view>

namespace chapter2 {

// Zero-terminated lines one after another, ended by a "Q" where the next line would begin.
extern const std::string_view GreetingsTable;

// Moves Screen rows 2 to 199 up to rows 0 to 197, 4 bytes at a time.
void scroll_screen_up();
// Loads the font (its colours show at once) and scrolls the lines of the table up the Screen,
// each drawn at row 180 and moved 20 rows before the next; returns when the last has moved.
void run_greetings();
void run_greetings(std::string_view table);

}  // namespace chapter2
