// The files a headless run writes: made under a hidden temporary name beside their path and
// put in place only when whole, so that a failed or killed run leaves no cut file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// A new empty file beside path, ".NAME.PID.role" (with "-N" after the PID when taken; NAME cut
// short where the whole would be too long a name), that no other run can be using; empty, and
// why (the system's reason), when none can be made. The roles are "part" (a file's bytes until
// whole), "video" and "wav" (a recording's picture and music before they are muxed).
std::string make_temporary(const std::string& path, const char* role, std::string& why);
// The same, left open for writing: its descriptor, and its name in temporary; -1 and why when
// none can be made.
int open_temporary(const std::string& path, const char* role, std::string& temporary, std::string& why);

// Whether an output at path is written under a temporary name and renamed: a regular file, or
// no file yet. A device or a pipe (/dev/stdout, a FIFO) is written as it goes.
bool written_by_rename(const std::string& path);

// Writes the bytes to path whole or not at all (unnamed until whole where the folder allows it,
// else under a temporary name); false, and why, when that failed.
bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& why);

// Puts a finished temporary in place of path; false, and why, when the rename failed (the
// temporary is then removed).
bool put_in_place(const std::string& temporary, const std::string& path, std::string& why);

// Removes the file at path, a UTF-8 name on every system; nothing when it is not there.
void remove_output_file(const std::string& path);

// Removes the temporaries that runs killed outright (SIGKILL, a power cut) left in the folder
// ("" for the current one): the files named ".NAME.PID.role" or ".NAME.PID-N.role", of any
// NAME and one of the roles above, whose PID is no live process. Every run removes them from
// each folder it writes an output into, before it writes. Nothing else is touched.
void remove_stale_temporaries_in(const std::string& folder);
// The same for the folder of the file at path.
void remove_stale_temporaries(const std::string& path);

}  // namespace host
