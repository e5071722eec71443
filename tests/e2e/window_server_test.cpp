// A window run whose X server or sound server stops answering or goes away: a stop is
// honoured within a second all the same, and a lost sound output is said while the demo plays on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "run.h"
#include "tests/support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using e2e::TempDir;

const fs::path Data = DEMO_DATA_DIR;
// What "within a second" allows: the run's own end is a frame or two, then at most half a
// second for a server that does not answer.
constexpr auto StopWithin = std::chrono::seconds(1);

using e2e::Child;

// Until the trace has a line with `op` in it, for a few seconds at most.
bool traced(const fs::path& trace, const std::string& op, std::chrono::seconds within = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
        if (e2e::slurp(trace).find("\"op\":\"" + op + "\"") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string last_line(const fs::path& trace) {
    const auto lines = e2e::lines(e2e::slurp(trace));
    return lines.empty() ? std::string() : lines.back();
}

// The data set as it is, but for one file left out.
fs::path data_without(const fs::path& under, const std::string& left_out) {
    const fs::path dir = under / ("data_without_" + left_out);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(Data))
        if (entry.path().filename() != left_out) fs::create_symlink(entry.path(), dir / entry.path().filename());
    return dir;
}

// A PulseAudio server of the test's own with a null sink, on a socket in `under`.
class SoundServer {
public:
    explicit SoundServer(const fs::path& under) : dir_(under / "pulse") { fs::create_directories(dir_); }
    ~SoundServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool start() {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::setenv("HOME", dir_.c_str(), 1);
            ::setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
            ::setenv("PULSE_STATE_PATH", dir_.c_str(), 1);
            const std::string socket = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_path().string();
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                     "--use-pid-file=no", "--load", socket.c_str(), "--load", "module-null-sink sink_name=test",
                     "--load", "module-always-sink", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200 && !fs::exists(socket_path()); ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return fs::exists(socket_path());
    }
    // What a client needs to find it.
    std::string environment() const {
        return "PULSE_SERVER=unix:" + socket_path().string() + " PULSE_RUNTIME_PATH=" + dir_.string() + " SDL_AUDIODRIVER=pulseaudio";
    }
    pid_t pid() const { return pid_; }

private:
    fs::path socket_path() const { return dir_ / "native"; }
    fs::path dir_;
    pid_t pid_ = -1;
};

bool have_pulseaudio() { return std::system("command -v pulseaudio >/dev/null 2>&1") == 0; }

// The killed X server: the run ends at once with code 1, the message, and every line of its
// trace whole up to the exit line that says so.
TEST(WindowServers, AKilledXServerEndsTheRunWithCodeOneAndTheTracesExitLine) {
    TempDir dir("window_x_killed");
    test_support::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    const fs::path trace = dir.path / "trace.jsonl";
    Child child("env DISPLAY=" + x.display() + " SDL_AUDIODRIVER=dummy " + e2e::bin("chapter1") + " --data " +
                    Data.string() + " --trace " + trace.string(),
                dir.path);
    ASSERT_TRUE(traced(trace, "show_rlp_picture"));
    ::kill(x.pid(), SIGKILL);
    const auto code = child.wait_until(Clock::now() + StopWithin);
    ASSERT_TRUE(code.has_value()) << "still running a second after the X server was killed";
    EXPECT_EQ(*code, 1);
    EXPECT_NE(e2e::slurp(child.err).find("chapter1: the connection to the X server was lost"), std::string::npos)
        << e2e::slurp(child.err);
    const std::string last = last_line(trace);
    EXPECT_NE(last.find("\"op\":\"exit\""), std::string::npos) << last;
    EXPECT_NE(last.find("\"code\":1}"), std::string::npos) << last;
}

// A frozen X server holds the window's thread in its next call to it, and for good: SIGTERM
// still ends the run within a second, with its code and its trace whole, in the middle of a
// music wait as in a key wait (which nothing but the window's thread would otherwise end).
TEST(WindowServers, AFrozenXServerDoesNotHoldUpAStop) {
    TempDir dir("window_x_frozen");
    struct Case {
        const char* name;
        fs::path data;
        const char* traced;  // what the run has reached when the server is frozen
    };
    for (const Case& c : {Case{"in a music wait", Data, "fade_in"},
                          Case{"in a key wait", data_without(dir.path, "feldx.rlp"), "clear_screen"}}) {
        SCOPED_TRACE(c.name);
        test_support::VirtualDisplay x;
        std::string why;
        ASSERT_TRUE(x.start(why)) << why;
        const fs::path trace = dir.path / (std::string(c.traced) + ".jsonl");
        Child child("env DISPLAY=" + x.display() + " SDL_AUDIODRIVER=dummy " + e2e::bin("chapter1") + " --data " +
                        c.data.string() + " --trace " + trace.string(),
                    dir.path);
        ASSERT_TRUE(traced(trace, c.traced));
        ::kill(x.pid(), SIGSTOP);
        // Long enough for the window's thread to be caught in a call to the server.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const auto stopped = Clock::now();
        ::kill(child.pid, SIGTERM);
        const auto code = child.wait_until(stopped + StopWithin);
        ::kill(x.pid(), SIGCONT);
        if (!code) {
            ADD_FAILURE() << "still running a second after SIGTERM";
            continue;
        }
        EXPECT_EQ(*code, 128 + SIGTERM);
        const std::string err = e2e::slurp(child.err);
        EXPECT_NE(err.find("chapter1: ended by SIGTERM"), std::string::npos) << err;
        const std::string last = last_line(trace);
        EXPECT_NE(last.find("\"op\":\"exit\""), std::string::npos) << last;
        EXPECT_NE(last.find("\"signal\":\"SIGTERM\""), std::string::npos) << last;
    }
}

// A frozen sound server holds the closing of the sound device: the stop is honoured within a
// second all the same.
TEST(WindowServers, AFrozenSoundServerDoesNotHoldUpAStop) {
    if (!have_pulseaudio()) GTEST_SKIP() << "no pulseaudio (./demo bench installs it)";
    TempDir dir("window_pulse_frozen");
    test_support::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    SoundServer pulse(dir.path);
    ASSERT_TRUE(pulse.start()) << "pulseaudio did not start";
    const fs::path trace = dir.path / "trace.jsonl";
    Child child("env DISPLAY=" + x.display() + " " + pulse.environment() + " " + e2e::bin("chapter1") + " --data " +
                    Data.string() + " --trace " + trace.string(),
                dir.path);
    ASSERT_TRUE(traced(trace, "fade_in"));
    ::kill(pulse.pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const auto stopped = Clock::now();
    ::kill(child.pid, SIGTERM);
    const auto code = child.wait_until(stopped + StopWithin);
    ::kill(pulse.pid(), SIGCONT);
    ASSERT_TRUE(code.has_value()) << "still running a second after SIGTERM";
    EXPECT_EQ(*code, 128 + SIGTERM);
    EXPECT_NE(last_line(trace).find("\"signal\":\"SIGTERM\""), std::string::npos) << last_line(trace);
    EXPECT_EQ(e2e::slurp(child.err).find("no sound output"), std::string::npos) << "the run had no sound to begin with";
}

// A sound server that goes away leaves the demo playing, unheard, in time: one line says so,
// and the music's rows still come (the first scene's wait for the end of a pattern ends).
TEST(WindowServers, ALostSoundServerIsOneLineAndTheDemoPlaysOn) {
    if (!have_pulseaudio()) GTEST_SKIP() << "no pulseaudio (./demo bench installs it)";
    TempDir dir("window_pulse_killed");
    test_support::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    SoundServer pulse(dir.path);
    ASSERT_TRUE(pulse.start()) << "pulseaudio did not start";
    const fs::path trace = dir.path / "trace.jsonl";
    Child child("env DISPLAY=" + x.display() + " " + pulse.environment() + " " + e2e::bin("chapter1") + " --data " +
                    Data.string() + " --trace " + trace.string(),
                dir.path);
    ASSERT_TRUE(traced(trace, "show_rlp_picture"));
    ::kill(pulse.pid(), SIGKILL);
    const std::string said = "chapter1: the sound output was lost, playing on without it\n";
    for (int i = 0; i < 100 && e2e::slurp(child.err).find(said) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(e2e::slurp(child.err).find(said), std::string::npos) << e2e::slurp(child.err);
    EXPECT_TRUE(traced(trace, "wait_pattern_end", std::chrono::seconds(15))) << last_line(trace);
    ::kill(child.pid, SIGTERM);
    const auto code = child.wait_until(Clock::now() + StopWithin);
    ASSERT_TRUE(code.has_value()) << "still running a second after SIGTERM";
    EXPECT_EQ(*code, 128 + SIGTERM);
    const std::string err = e2e::slurp(child.err);
    EXPECT_EQ(err.find(said), err.rfind(said)) << "said more than once: " << err;
}

}  // namespace
