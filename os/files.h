// Files by UTF-8 name on every system: opened, written whole, replaced, told apart, removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace os {

// Opens the file with fopen's mode ("rb", "wb"); always binary, so that a "\n" is one byte on
// every system. Null with errno set when it cannot be opened.
std::FILE* open_file(const std::string& path, const char* mode);

// Opens a regular file for reading; null for anything else. A folder opens on Linux and then
// fails every read, and a FIFO or a device could block the open or a read for ever: the open
// does not wait for a writer.
std::FILE* open_regular_file_for_reading(const std::string& path);

// Opens path to write it as it goes, emptied or made: a file, a device, a terminal or a FIFO.
// A FIFO that has no reader yet is waited for, waiting() told of it once; the wait gives up
// when stop_asked() says so (errno EINTR). Null with errno set when it cannot be opened.
std::FILE* open_for_writing_unless_stopped(const std::string& path, bool (*stop_asked)(),
                                           const std::function<void()>& waiting);

// The program's standard output as a file for bytes: binary on every system, its own copy of
// the descriptor, so that closing it checks what was written. Null with errno set.
std::FILE* open_standard_output();

// From here on a write past the file-size limit (ulimit -f) fails with EFBIG, as one on a full
// disk fails, in place of the signal that kills the program without a word.
void fail_writes_past_size_limit();

// The path a write to path goes to, as cp and the shell write: the symbolic links at its end
// followed (a link to a file not there yet names the file it will make). The path itself when
// it is no link, when it names no file but a device, a pipe or a folder (opened through its
// links as they are), or when the links go round in a loop.
std::string write_target(const std::string& path);

// Makes a new file for writing, failing with EEXIST when there is one at path; not left open
// in child processes. Its descriptor, or -1 with errno set.
int open_new_file(const std::string& path);

// Writes all the bytes to the descriptor, going on after an interrupted write; false when a
// write failed (errno says why).
bool write_all(int fd, const std::uint8_t* bytes, std::size_t size);

// Closes the descriptor; false, with errno set, when what was written did not reach the file.
bool close_file(int fd);

// Renames from over to in one step, a file already at to replaced; false with errno set.
bool replace_file(const std::string& from, const std::string& to);

// Removes the file at path; nothing when it is not there.
void remove_file(const std::string& path);

// What a path names, following links. Other: a device, a pipe, a folder, or a file the system
// will not say anything of.
enum class FileKind { Regular, Missing, Other };
FileKind file_kind(const std::string& path);

// Which file a path names, the same for every path to it (hard links, other spellings).
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileId&) const = default;
};
// False when there is no file at path or the system does not say.
bool file_id_of(const std::string& path, FileId& id);
// The open file's id; false when it is no regular file or the system does not say.
bool regular_file_id(std::FILE* file, FileId& id);
// The id of the regular file at path itself; false when there is none. On POSIX a symbolic
// link there is no regular file: a file is never removed through a link put in its place.
bool own_regular_file_id(const std::string& path, FileId& id);

// A new file in the folder ("" for the current one) without a name until link_unnamed_file
// gives it one: nothing is left behind when the program is killed before. Its descriptor, or
// -1 when the folder or the system does not allow it (Linux's O_TMPFILE only).
int open_unnamed_file(const std::string& folder);
// Gives the unnamed file a name; false with errno set (EEXIST: a file has that name already).
bool link_unnamed_file(int fd, const std::string& path);

}  // namespace os
