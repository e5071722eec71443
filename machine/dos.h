// DOS services the programs use: read-only files, console output, one key press, exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "machine/stop.h"

namespace machine {

using FileHandle = std::uint16_t;

// Where data files are looked up (the program's --data folder, else the current one).
void set_data_directory(const std::string& directory);
const std::string& data_directory();

// Opens a data file by its plain 8.3 name for reading; nothing when it cannot be opened.
// Names with a path in them are refused: the programs only ever name files beside them.
std::optional<FileHandle> dos_open(const char* name);
// Reads up to count bytes at the file's position; returns how many came.
std::uint32_t dos_read(FileHandle handle, std::uint8_t* destination, std::uint32_t count);
void dos_close(FileHandle handle);
// Closes every file still open, as DOS does for a program that ends: a chapter cut short
// in the middle of a read leaves none behind for the one started after it.
void dos_close_all();
// How many files are open now.
std::size_t dos_open_files();

// Print-string service: the text up to, not including, its "$".
void print_string(const char* text);
// Character output at the cursor: in text mode in the cell's colour, with carriage
// return, line feed and scrolling; in mode 13h as 8x8 glyphs over the picture.
void put_char(std::uint8_t c);

// Waits for one key press and takes it.
void wait_key();

// DOS terminate: ends the program with this exit code by throwing ProgramEnd (machine/stop.h).
[[noreturn]] void end_program(int code);

}  // namespace machine
