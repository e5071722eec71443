// A private virtual X server for tests that open windows.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

// Xvfb picks a free display itself (-displayfd) and writes its number once it accepts
// connections, so there is no guessing at numbers and no race with a half-started server
// or with the servers of tests running beside this one. It never resets: by default the
// server starts afresh whenever its last client leaves, and a window opened in that moment
// finds no display.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() { stop(); }

    // extra: more of Xvfb's options ("-extension", "MIT-SHM" for a server without it).
    bool start(std::string& why, const std::vector<std::string>& extra = {}) {
        int fds[2];
        if (pipe(fds) != 0) {
            why = "pipe failed";
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDERR_FILENO);
            std::string fd = std::to_string(fds[1]);
            std::vector<const char*> args = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                                             "-nolisten", "tcp", "-noreset"};
            for (const std::string& option : extra) args.push_back(option.c_str());
            args.push_back(nullptr);
            execvp("Xvfb", const_cast<char* const*>(args.data()));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            why = "fork failed";
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartTimeoutMs);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1) break;
            number += c;
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            why = "Xvfb did not start (is the xvfb package installed?)";
            stop();
            return false;
        }
        number.pop_back();
        display_ = ":" + number;
        return true;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            kill(pid_, SIGCONT);  // a server a test froze takes the signal once it runs again
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        display_.clear();
    }

    // ":N" while the server runs, empty otherwise.
    const std::string& display() const { return display_; }
    // The server's process, for a test that stops it or freezes it (SIGSTOP); -1 when none runs.
    pid_t pid() const { return pid_; }

private:
    static constexpr int StartTimeoutMs = 10000;
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace test_support
