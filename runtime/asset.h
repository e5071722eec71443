// Asset files through one remembered handle, and the raw picture loader.
#pragma once

#include <cstdint>

namespace runtime {

// Opens a data file read-only. A file that cannot be opened is reported by name on the
// display and on standard error, and the program ends with exit code 1.
std::uint16_t open_asset(const char* name);
// Reads up to count bytes into destination; a short file leaves the rest as it was.
void read_asset(std::uint8_t* destination, std::uint32_t count);
// The same, straight into display memory at a Screen offset.
void read_asset_to_screen(std::uint16_t offset, std::uint32_t count);
// The same, straight into text memory from its start.
void read_asset_to_text(std::uint32_t count);
void close_asset();

// What a raw file is to the one who sees it, for the words that name it when it is cut short.
enum class RawFile { Picture, TextScreen };
// Closes the file as close_asset does. One that gave fewer bytes than were read from it since
// it was opened is named on standard error with how many it gave; the scene goes on with what
// it has, as the original's does.
void close_raw_asset(RawFile kind);

// The first 64000 bytes of the file into the WorkBuffer from offset 0 (a raw picture).
void load_raw_to_buffer(const char* name);

// Reports a data file that cannot be opened and ends the program with exit code 1.
[[noreturn]] void missing_data_file(const char* name);

}  // namespace runtime
