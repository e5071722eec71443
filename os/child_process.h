// Child processes started with pipes, waited for and ended, on POSIX and Windows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os {

// A child as this process knows it: its process id (on Windows kept with an open handle
// until it is waited for, so that the id cannot name another process meanwhile).
using ChildId = pid_t;

// The shell's code for a child ended by signal n; on Windows a child this process killed ends
// with SignalCodeBase + 9, as one killed by SIGKILL.
constexpr int ChildSignalCodeBase = 128;

// What the children are given on both systems.
namespace child_rules {
// A pipe as large as the system gives without privileges: fewer wake-ups per frame.
inline constexpr int PipeBytes = 1 << 20;
// A child asked to end is given this long before it is killed outright.
inline constexpr auto EndGrace = std::chrono::seconds(2);
// How often a wait looks for a stop.
inline constexpr auto StopPollEvery = std::chrono::milliseconds(5);
// The signal a child killed outright ends by (SIGKILL; on Windows its code says the same).
inline constexpr int KillSignal = 9;
}  // namespace child_rules

// Whether the run has been asked to stop: the waits below look at it every few milliseconds.
using StopAsked = bool (*)();

// A pipe for a child's standard input or output: fds[0] the reading end, fds[1] the writing
// end, neither left open in any child but as the standard stream it is given as. Large, to wake
// the writer fewer times per frame. False, with errno set, when the system has none.
bool make_child_pipe(int fds[2]);

// Starts `program` (found on PATH when it names no folder; never in the current folder on
// Windows) with these arguments, no shell between, with its standard input and output from the
// descriptors (-1: the null device) and standard error this process's. The child has a process
// group of its own: Ctrl-C in the console stops this run in order, and the run then ends the
// child. The child's id, or -1 with errno set (ENOENT: no such program).
ChildId start_child(const std::string& program, const std::vector<std::string>& args, int stdin_fd, int stdout_fd = -1);

// As start_child, with variable=value added to the child's environment and to no other's: a
// word to the child that no command line can give.
ChildId start_child_told(const std::string& program, const std::vector<std::string>& args, int stdin_fd, int stdout_fd,
                         const std::string& variable, const std::string& value);

// Waits for the child: its exit code, or ChildSignalCodeBase + n when signal n ended it, -1
// when it cannot be waited for.
int wait_child(ChildId child);

// As wait_child, unless a stop is asked first: then the child is ended (end_child) and the
// answer is none.
std::optional<int> wait_child_unless_stopped(ChildId child, StopAsked stop_asked);

// Ends the child: asked to end (SIGTERM, and woken should it have been stopped; Ctrl-Break on
// Windows), killed when it has not gone after a grace of two seconds, and waited for.
void end_child(ChildId child);

// Kills the child at once and waits for it.
void kill_child(ChildId child);

// What to tell a user when the program could not be started for there being none: on Linux
// the Debian package it comes in, on Windows where it was looked for.
std::string not_installed_text(const std::string& program, const std::string& debian_package);

// "killed by signal 9 (Killed)" and the like, for a child that ended with
// ChildSignalCodeBase + signal.
std::string killed_by_signal_text(int signal);

// Whether signal is the one the system kills a process with when memory runs out.
bool is_out_of_memory_kill(int signal);

// Writes all the bytes to the pipe's writing end, waiting for room as long as the child reads;
// false when a stop was asked first (errno EINTR: the child is then the caller's to end) or the
// write failed (errno says why: EPIPE, the child has closed its end). A child that has stopped
// reading leaves the stop in view: the wait looks at it every few milliseconds.
bool write_to_child_unless_stopped(int fd, const std::uint8_t* bytes, std::size_t size, StopAsked stop_asked);

// Reads what the child writes on the pipe's reading end until it closes it; false when a stop
// was asked first (the child is then killed) or the read failed.
bool read_child_output_unless_stopped(ChildId child, int fd, std::string& out, StopAsked stop_asked);

// The process of the given id is alive (or exists and is another user's).
bool process_lives(long long pid);

}  // namespace os
