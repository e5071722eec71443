// The run's length as a first headless pass without outputs finds it, in a child process.
#include "host/offline/run_length.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "host/offline/offline_backend.h"
#include "host/run_body.h"
#include "machine/clock.h"
#include "machine/stop.h"

namespace host {

using namespace machine;

namespace {

// How often the wait for the pass looks for a stop signal.
constexpr int StopPollMs = 10;

// Eight bytes to a pipe go whole or not at all (fewer than PIPE_BUF): only an interrupted
// write before any of them is tried again.
bool send_length(int fd, std::uint64_t length) {
    ssize_t n = 0;
    while ((n = ::write(fd, &length, sizeof length)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(sizeof length);
}

// Whether the child ended with exit code 0.
bool ended_well(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::uint64_t> measure_run_length(const RunOptions& options, void (*body)()) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        // The same run with no outputs and nothing said: only its length is wanted.
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        RunOptions quiet = options;
        quiet.trace_path.clear();
        quiet.frames_dir.clear();
        quiet.audio_out.clear();
        quiet.record_path.clear();
        auto offline = make_offline_backend(quiet);
        std::uint64_t end = 0;
        if (offline && run_body(*offline, quiet, body) == 0) end = now_ps();
        const bool sent = send_length(fds[1], end);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::uint64_t end = 0;
    std::size_t got = 0;
    while (got < sizeof end) {
        // A stop signal ends the pass at once: the run that follows ends at its first sync.
        pollfd ready{fds[0], POLLIN, 0};
        if (::poll(&ready, 1, StopPollMs) == 0) {
            if (machine::stop_signal() != 0) {
                ::kill(pid, SIGKILL);
                break;
            }
            continue;
        }
        const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&end) + got, sizeof end - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    if (!ended_well(pid) || got != sizeof end || end == 0) return std::nullopt;
    return end;
}

}  // namespace host
