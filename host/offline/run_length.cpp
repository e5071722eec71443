// The run's length as a first headless pass without outputs finds it, in a forked or started child.
#include "host/offline/run_length.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/offline/child_process.h"
#include "host/offline/offline_backend.h"
#include "host/outputs.h"
#include "host/run_body.h"
#include "host/this_process.h"
#include "machine/clock.h"
#include "machine/stop.h"

namespace host {

using namespace machine;

namespace {

// The length of the same run with no outputs; 0 when it did not end well.
std::uint64_t quiet_run_length(const RunOptions& options, void (*body)()) {
    RunOptions quiet = options;
    quiet.headless = true;
    clear_outputs(quiet);
    auto offline = make_offline_backend(quiet);
    if (offline && run_body(*offline, quiet, body) == 0) return now_ps();
    return 0;
}

#ifndef _WIN32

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

#else

std::string utf8(const wchar_t* text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(static_cast<std::size_t>(n - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// This program's own arguments as the system has them (whatever the code page), with the
// pass's option in front of them.
std::vector<std::string> length_pass_arguments() {
    std::vector<std::string> args{"--length-pass"};
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr) return {};
    for (int i = 1; i < count; ++i) args.push_back(utf8(words[i]));
    ::LocalFree(words);
    return args;
}

#endif

}  // namespace

int report_run_length(const RunOptions& options, void (*body)()) {
    // Nothing said but the length, as the forked pass says nothing.
#ifdef _WIN32
    if (!std::freopen("NUL", "w", stderr)) return 1;
#else
    if (!std::freopen("/dev/null", "w", stderr)) return 1;
#endif
    const std::uint64_t end = quiet_run_length(options, body);
    std::cout << end << "\n" << std::flush;
    return end != 0 && std::cout ? 0 : 1;
}

#ifdef _WIN32

std::optional<std::uint64_t> measure_run_length(const RunOptions&, void (*)()) {
    const std::vector<std::string> args = length_pass_arguments();
    const std::u8string program = executable_path().u8string();
    if (args.empty() || program.empty()) return std::nullopt;
    int fds[2];
    if (!make_child_pipe(fds)) return std::nullopt;
    std::cout.flush();
    std::cerr.flush();
    // The same command line again, as the pass: it says nothing but its length on the pipe.
    const ChildId child = start_child(std::string(program.begin(), program.end()), args, -1, fds[1]);
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string said;
    // A stop signal ends the pass at once: the run that follows ends at its first sync.
    const bool read = read_child_output_unless_stopped(child, fds[0], said);
    ::close(fds[0]);
    if (!read) return std::nullopt;
    if (wait_child(child) != 0) return std::nullopt;
    unsigned long long end = 0;
    int used = 0;
    if (std::sscanf(said.c_str(), "%llu\n%n", &end, &used) != 1 || used != static_cast<int>(said.size()) || end == 0)
        return std::nullopt;
    return end;
}

#else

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
        const std::uint64_t end = quiet_run_length(options, body);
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

#endif

}  // namespace host
