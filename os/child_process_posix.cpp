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

namespace {

ChildId spawn(const std::string& program, const std::vector<std::string>& args, int stdin_fd, int stdout_fd,
              char* const* environment) {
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
    // This process ignores SIGPIPE and SIGXFSZ to see a broken pipe and a file-size limit as errors;
    // the child should not inherit that.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A group of its own: Ctrl-C in the terminal ends the run in order, and the run then ends
    // the child, instead of the child dying under the frames still coming.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

}  // namespace

ChildId start_child(const std::string& program, const std::vector<std::string>& args, int stdin_fd, int stdout_fd) {
    return spawn(program, args, stdin_fd, stdout_fd, environ);
}

ChildId start_child_told(const std::string& program, const std::vector<std::string>& args, int stdin_fd, int stdout_fd,
                         const std::string& variable, const std::string& value) {
    const std::string told = variable + "=" + value;
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, told.c_str(), variable.size() + 1) != 0) environment.push_back(*e);
    environment.push_back(const_cast<char*>(told.c_str()));
    environment.push_back(nullptr);
    return spawn(program, args, stdin_fd, stdout_fd, environment.data());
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
    // A child stopped (SIGSTOP, Ctrl-Z) hears nothing until it goes on.
    ::kill(child, SIGCONT);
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

bool write_to_child_unless_stopped(int fd, const std::uint8_t* bytes, std::size_t size, StopAsked stop_asked) {
    // Only this process writes to the pipe: not blocking in a write, it can wait for room with
    // the stop in view.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const int poll_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(StopPollEvery).count());
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
        if (stop_asked()) {
            errno = EINTR;
            return false;
        }
        pollfd room{fd, POLLOUT, 0};
        ::poll(&room, 1, poll_ms);
    }
    return true;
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
