// Child processes on POSIX: posix_spawn, waitpid and kill.
#include "os/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace os {

using namespace child_rules;

bool is_out_of_memory_kill(int signal) { return signal == KillSignal; }

bool make_child_pipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    ::fcntl(fds[1], F_SETPIPE_SZ, PipeBytes);
    // A broken pipe is a write that fails, reported as such, not a signal that kills the run.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

ChildId start_child(const std::string& program, const std::vector<std::string>& args, int stdin_fd, int stdout_fd) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    // Nothing of ours (the trace, the WAV, the pipe's writing end) stays open in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // This process ignores SIGPIPE to see a broken pipe as an error; the child should not inherit that.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A group of its own: Ctrl-C in the terminal ends the run in order, and the run then ends
    // the child, instead of the child dying under the frames still coming.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

namespace {

int code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return ChildSignalCodeBase + WTERMSIG(status);
    return -1;
}

}  // namespace

int wait_child(ChildId child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return code_of(status);
}

void kill_child(ChildId child) {
    ::kill(child, SIGKILL);
    wait_child(child);
}

void end_child(ChildId child) {
    ::kill(child, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + EndGrace;
    int status = 0;
    while (true) {
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child || (got < 0 && errno != EINTR)) return;
        if (std::chrono::steady_clock::now() >= until) {
            kill_child(child);
            return;
        }
        std::this_thread::sleep_for(StopPollEvery);
    }
}

std::optional<int> wait_child_unless_stopped(ChildId child, StopAsked stop_asked) {
    int status = 0;
    while (true) {
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child) return code_of(status);
        if (got < 0 && errno != EINTR) return -1;
        if (stop_asked()) {
            end_child(child);
            return std::nullopt;
        }
        std::this_thread::sleep_for(StopPollEvery);
    }
}

bool read_child_output_unless_stopped(ChildId child, int fd, std::string& out, StopAsked stop_asked) {
    const int poll_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(StopPollEvery).count());
    char room[256];
    while (true) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, poll_ms) == 0) {
            if (stop_asked()) {
                kill_child(child);
                return false;
            }
            continue;
        }
        const ssize_t n = ::read(fd, room, sizeof room);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        out.append(room, static_cast<std::size_t>(n));
    }
}

std::string not_installed_text(const std::string& program, const std::string& debian_package) {
    return "the " + program + " program is not installed (Debian package " + debian_package + ")";
}

std::string killed_by_signal_text(int signal) {
    return "killed by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
}

bool process_lives(long long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }


}  // namespace os
