// The imitated DOS screens: prepared text screens, and commands typed at the prompt.
#pragma once

#include <cstdint>

namespace chapter3 {

// The refusal of the first command: a line break, DOS's answer, an empty line, a new prompt.
constexpr const char* BadCommandReply = "\r\nBad command or file name\r\n\r\nC:\\>$";
constexpr const char* FirstCommand = "list";
constexpr const char* SecondCommand = "mem";

// Writes the file's first 4000 bytes over text memory, cell for cell, then puts the cursor
// at (row, column). The video mode is the caller's.
void show_txp_screen(const char* name, std::uint8_t row, std::uint8_t column);
// Text mode afresh, "boot.txp", the cursor after its prompt on row 15.
void show_boot_screen();
// Text mode afresh, "mem.txp", the cursor on row 16.
void show_mem_screen();
// Until the row is odd, then until it is even: the next key falls two rows after the last.
void wait_even_row();
void print_bad_command();
// Each character at the cursor through DOS character output, then a wait_even_row.
void type_command(const char* command);
// "list" typed and refused, "mem" typed and answered by the mem screen.
void type_dos_commands();

}  // namespace chapter3
