// How a run ends when it cannot go on: outputs that fail, stop signals, waits that never end,
// options out of range.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "machine/stop.h"
#include "run.h"
#include "runtime/data_set.h"
#include "tests/support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using e2e::run;
using machine::signal_name;
using e2e::TempDir;

const fs::path Data = DEMO_DATA_DIR;

// The chapter's data set with a module whose every pattern breaks at row 10: a valid song
// that never reaches the end of a pattern, so the first wait for one never comes true.
fs::path data_with_endless_song(const fs::path& under) {
    const fs::path dir = under / "data";
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(Data))
        if (entry.path().filename() != "urlamma.mod") fs::create_symlink(entry.path(), dir / entry.path().filename());
    std::string mod = e2e::slurp(Data / "urlamma.mod");
    constexpr std::size_t Orders = 952, Patterns = 1084, PatternBytes = 1024, RowBytes = 16, BreakRow = 10;
    std::size_t count = 0;
    for (std::size_t i = 0; i < 128; ++i) count = std::max<std::size_t>(count, static_cast<unsigned char>(mod[Orders + i]) + 1u);
    for (std::size_t p = 0; p < count; ++p) {
        const std::size_t cell = Patterns + p * PatternBytes + BreakRow * RowBytes;
        mod[cell + 2] = static_cast<char>((mod[cell + 2] & 0xF0) | 0x0D);  // Dxx: pattern break
        mod[cell + 3] = 0;
    }
    std::ofstream(dir / "urlamma.mod", std::ios::binary) << mod;
    return dir;
}

using e2e::Child;

// A stop's bound is the program's; under the sanitizers their leak check at the exit, slow on
// a loaded machine, comes on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::milliseconds ExitCheck(2000);
#else
constexpr std::chrono::milliseconds ExitCheck(0);
#endif

// Every line of a trace whole, the last the exit line.
void expect_whole_trace(const std::string& trace, const std::string& last_has) {
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n') << "the last line is cut";
    for (const auto& line : e2e::lines(trace)) EXPECT_EQ(line.back(), '}') << line;
    const auto l = e2e::lines(trace);
    EXPECT_NE(l.back().find("\"op\":\"exit\""), std::string::npos) << l.back();
    EXPECT_NE(l.back().find(last_has), std::string::npos) << l.back();
}

TEST(RunEnd, AnOutputThatCannotBeWrittenEndsTheRunWithItsNameAndCodeOne) {
    TempDir dir("run_end_out");
    // A folder where the fourth frame should go makes that frame's file unwritable (even for root).
    const fs::path frames = dir.path / "frames";
    fs::create_directories(frames / "frame_000003.png");
    struct Case {
        std::string options;
        std::string named;
    };
    for (const Case& c : {Case{"--frames " + frames.string() + " --frame-every 1000", (frames / "frame_000003.png").string()},
                          Case{"--audio-out /dev/full", "/dev/full"}, Case{"--trace /dev/full", "/dev/full"}}) {
        auto r = run(e2e::bin("chapter1") + " --headless --data " + Data.string() + " " + c.options, dir.path);
        EXPECT_EQ(r.code, 1) << c.options;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.options << ": " << r.err;
    }
    EXPECT_TRUE(fs::exists(frames / "frame_000002.png"));
    EXPECT_FALSE(fs::exists(frames / "frame_000004.png")) << "no frame after the failed one";
}

// The names in a folder, hidden ones too.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RunEnd, AFullDiskIsNamedWithItsReasonAndLeavesNoCutFile) {
    // A file size limit makes a write fail as a full disk does, with the limit's signal ignored.
    struct Case {
        std::string options;
        int limit_blocks;
        std::string named;
        std::vector<std::string> left;  // what the output folder holds after
        std::string reason = "File too large";
    };
    for (const Case& c : {Case{"--frames out --frame-every 100", 1, "out/frame_000001.png", {"frame_000000.png"}},
                          Case{"--audio-out out/a.wav", 200, "out/a.wav", {}},
                          Case{"--trace out/t.jsonl", 4, "out/t.jsonl", {}},
                          Case{"--audio-out out/a.wav --trace /no/such/folder/t", 100000, "/no/such/folder/t", {},
                               "there is no folder"}}) {
        TempDir dir("run_end_full");
        fs::create_directories(dir.path / "out");
        auto r = run("cd " + dir.path.string() + " && trap '' XFSZ && ulimit -f " + std::to_string(c.limit_blocks) +
                         " && " + e2e::bin("chapter1") + " --headless --data " + Data.string() + " " + c.options,
                     dir.path);
        EXPECT_EQ(r.code, 1) << c.options << ": " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.options << ": " << r.err;
        EXPECT_NE(r.err.find(": " + c.reason), std::string::npos) << c.options << ": " << r.err;
        EXPECT_EQ(names_in(dir.path / "out"), c.left) << c.options;
    }
    // A recording whose music cannot be written says so, not that the run ended early.
    TempDir dir("run_end_full_record");
    auto r = run(e2e::bin("chapter1") + " --headless --data " + Data.string() + " --start 2 --record " +
                     (dir.path / "v.mkv").string() + " --audio-out /dev/full",
                 dir.path);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("writing /dev/full failed: No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("did not play to its end"), std::string::npos) << r.err;
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"stderr.txt", "stdout.txt"}));
}

TEST(RunEnd, AnOutputToAPipeClosedEarlyIsAWriteFailureWithCodeOne) {
    TempDir dir("run_end_pipe");
    for (const char* option : {"--trace", "--audio-out"}) {
        const fs::path code = dir.path / "code.txt";
        run("{ " + e2e::bin("chapter1") + " --headless --data " + Data.string() + " " + option +
                " /dev/stdout 2>" + (dir.path / "err.txt").string() + "; echo $? >" + code.string() + "; } | head -c 10",
            dir.path);
        EXPECT_EQ(e2e::slurp(code), "1\n") << option;
        EXPECT_NE(e2e::slurp(dir.path / "err.txt").find("/dev/stdout failed: Broken pipe"), std::string::npos) << option;
    }
}

TEST(RunEnd, AnOutputAtAnInputOrAtAnotherOutputIsRefusedBeforeAnythingIsWritten) {
    TempDir dir("run_end_clash");
    const fs::path data = dir.path / "data";
    fs::copy(Data, data);
    fs::create_symlink(data / "logo.rlp", dir.path / "link.rlp");
    fs::create_hard_link(data / "intro.fnt", dir.path / "hard.fnt");
    struct Case {
        std::string options;
        std::vector<std::string> named;
    };
    const std::string d = data.string();
    for (const Case& c : {Case{"--trace " + d + "/logo.rlp", {"--trace", "logo.rlp"}},
                          Case{"--audio-out " + d + "/../data/urlamma.mod", {"--audio-out", "urlamma.mod"}},
                          Case{"--trace " + (dir.path / "link.rlp").string(), {"link.rlp", "logo.rlp"}},
                          Case{"--audio-out " + (dir.path / "hard.fnt").string(), {"hard.fnt", "intro.fnt"}},
                          Case{"--record " + d + "/../data/feldx.mkv --trace " + d + "/feldx.rlp", {"feldx.rlp"}},
                          Case{"--trace out.x --audio-out ./out.x", {"--trace out.x", "--audio-out ./out.x"}},
                          Case{"--record out.mp4 --trace " + (dir.path / "out.mp4").string(), {"--record", "--trace"}}}) {
        auto r = run("cd " + dir.path.string() + " && " + e2e::bin("chapter1") + " --headless --data " + d + " " + c.options,
                     dir.path);
        EXPECT_EQ(r.code, 2) << c.options << ": " << r.err;
        for (const std::string& named : c.named)
            EXPECT_NE(r.err.find(named), std::string::npos) << c.options << ": " << r.err;
        for (std::string_view name : runtime::DataSetFiles)
            EXPECT_EQ(e2e::slurp(data / name), e2e::slurp(Data / name)) << c.options << ": " << name;
        EXPECT_FALSE(fs::exists(dir.path / "out.x") || fs::exists(dir.path / "out.mp4")) << c.options;
    }
}

TEST(RunEnd, ADamagedPictureOrFontIsNamedOnStandardErrorAndTheRunGoesOn) {
    const std::string font = e2e::slurp(Data / "intro.fnt");
    std::string garbage(font.size(), '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string no_height = font;
    no_height[7] = 0x10;  // a bitmap size that puts the glyph height on a zero byte
    struct Case {
        const char* file;
        std::optional<std::string> bytes;  // none: the file is missing
        std::string said;
    };
    for (const Case& c : {Case{"logo.rlp", std::nullopt, "picture logo.rlp: cannot open it"},
                          Case{"logo.rlp", e2e::slurp(Data / "logo.rlp").substr(0, 900), "picture logo.rlp: its packed"},
                          Case{"intro.fnt", "", "font intro.fnt: it is empty"},
                          Case{"intro.fnt", font.substr(0, 100), "font intro.fnt: its glyph table would begin at byte"},
                          Case{"intro.fnt", garbage, "font intro.fnt: "},
                          Case{"intro.fnt", no_height, "font intro.fnt: its glyphs are 0 rows high"}}) {
        TempDir dir("run_end_damaged");
        const fs::path data = dir.path / "data";
        fs::create_directories(data);
        for (const auto& entry : fs::directory_iterator(Data))
            if (entry.path().filename() != c.file) fs::create_symlink(entry.path(), data / entry.path().filename());
        if (c.bytes) std::ofstream(data / c.file, std::ios::binary) << *c.bytes;
        auto r = run(e2e::bin("chapter1") + " --headless --data " + data.string(), dir.path);
        EXPECT_EQ(r.code, 0) << c.said << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.said << ": " << r.err;
    }
}

TEST(RunEnd, AWaitThatNeverComesTrueEndsAtTheTimeLimitAndIsNamed) {
    TempDir dir("run_end_limit");
    const fs::path data = data_with_endless_song(dir.path);
    const fs::path trace = dir.path / "t.jsonl";
    auto r = run(e2e::bin("chapter1") + " --headless --time-limit 20 --data " + data.string() + " --trace " +
                     trace.string(),
                 dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("wait_pattern_end did not end within 20 s"), std::string::npos) << r.err;
    expect_whole_trace(e2e::slurp(trace), "\"code\":1");
    // The chapter's own data ends well within the default limit.
    EXPECT_EQ(run(e2e::bin("chapter1") + " --headless --data " + Data.string(), dir.path).code, 0);
}

TEST(RunEnd, AStopSignalEndsARunInOrderWithTheShellsCode) {
    test_support::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    TempDir dir("run_end_signal");
    const fs::path data = data_with_endless_song(dir.path);
    struct Case {
        int signal;
        const char* name;
        bool headless;
    };
    for (Case c : {Case{SIGINT, "SIGINT", true}, Case{SIGTERM, "SIGTERM", true}, Case{SIGHUP, "SIGHUP", true},
                   Case{SIGTERM, "SIGTERM", false}, Case{SIGHUP, "SIGHUP", false}}) {
        SCOPED_TRACE(std::string(c.name) + (c.headless ? " headless" : " in a window"));
        const fs::path trace = dir.path / (std::string(c.name) + (c.headless ? "h" : "w") + ".jsonl");
        const std::string mode = c.headless ? "--headless --time-limit 86400" : "";
        Child child("env DISPLAY=" + x.display() + " SDL_AUDIODRIVER=dummy " + e2e::bin("chapter1") + " " + mode +
                        " --data " + data.string() + " --trace " + trace.string(),
                    dir.path);
        // Until the run has traced its way into the endless wait.
        for (int i = 0; i < 200 && e2e::slurp(trace).find("show_rlp_picture") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ::kill(child.pid, c.signal);
        EXPECT_EQ(child.wait(), 128 + c.signal);
        EXPECT_NE(e2e::slurp(child.err).find(std::string("ended by ") + c.name), std::string::npos);
        expect_whole_trace(e2e::slurp(trace), std::string("\"signal\":\"") + c.name + "\"");
    }
    // Killed outright, a run leaves every line it traced whole on disk.
    const fs::path trace = dir.path / "killed.jsonl";
    Child child(e2e::bin("chapter1") + " --headless --time-limit 86400 --data " + data.string() + " --trace " +
                    trace.string(),
                dir.path);
    for (int i = 0; i < 200 && e2e::slurp(trace).find("fade_in") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ::kill(child.pid, SIGKILL);
    EXPECT_EQ(child.wait(), -SIGKILL);
    const std::string killed = e2e::slurp(trace);
    ASSERT_NE(killed.find("\"op\":\"fade_in\""), std::string::npos) << killed;
    EXPECT_EQ(killed.back(), '\n');
}

// The X server stopped under a window run, alone or as the run is told to stop (a session
// that ends does both): the run says that the display is gone and ends with code 1, or, when
// the signal came first, with the signal's code, its trace whole to the exit line that says
// which; never a crash of threads freed under it.
TEST(RunEnd, AWindowWhoseXServerGoesAwayEndsWithCodeOne) {
    TempDir dir("run_end_x_gone");
    const fs::path data = data_with_endless_song(dir.path);
    for (int round = 0; round < 6; ++round) {
        const bool signalled = round % 2 == 1;
        SCOPED_TRACE(std::string("round ") + std::to_string(round) + (signalled ? ", with SIGTERM" : ""));
        test_support::VirtualDisplay x;
        std::string why;
        ASSERT_TRUE(x.start(why)) << why;
        const fs::path trace = dir.path / ("x" + std::to_string(round) + ".jsonl");
        Child child("env DISPLAY=" + x.display() + " SDL_AUDIODRIVER=dummy " + e2e::bin("chapter1") + " --data " +
                        data.string() + " --trace " + trace.string(),
                    dir.path);
        for (int i = 0; i < 200 && e2e::slurp(trace).find("show_rlp_picture") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (signalled) ::kill(child.pid, SIGTERM);
        x.stop();
        const int code = child.wait();
        const std::string err = e2e::slurp(child.err);
        if (signalled && code == 128 + SIGTERM) {
            EXPECT_NE(err.find("ended by SIGTERM"), std::string::npos) << err;
            expect_whole_trace(e2e::slurp(trace), "\"signal\":\"SIGTERM\"");
            continue;
        }
        EXPECT_EQ(code, 1) << err;
        EXPECT_NE(err.find("chapter1: the connection to the X server was lost"), std::string::npos) << err;
        expect_whole_trace(e2e::slurp(trace), "\"code\":1");
    }
}

// Whether a process still runs whose command line names the folder.
bool a_process_names(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string cmdline = e2e::slurp(entry.path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(folder.string()) != std::string::npos && cmdline.find("ffmpeg") != std::string::npos) return true;
    }
    return false;
}

// A child of the parent by another name than the one given (the program's own length pass);
// -1 when there is none.
pid_t child_not_named(pid_t parent, const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string stat = e2e::slurp(entry.path() / "stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            stat.substr(open + 1, close - open - 1) != name)
            return static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
    }
    return -1;
}

// Whether a process of the given parent runs: a recording measures its length in a child of
// its own, made once its stop signals are set up.
bool has_a_child(pid_t parent) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string stat = e2e::slurp(entry.path() / "stat");
        // pid (comm) state ppid ...: the name in parentheses may hold spaces.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) return true;
    }
    return false;
}

TEST(RunEnd, ARecordingStoppedInAnyPhaseEndsItsEncodersAndLeavesNothing) {
    struct Case {
        int signal;
        const char* phase;  // what the run's standard error shows when the signals come
    };
    // The last progress line, the seconds done equal to the length, opens the finishing phase:
    // the encoder's last frames and the music added.
    auto finishing = [](const std::string& err) {
        for (const std::string& line : e2e::lines(err)) {
            char done[32] = {};
            char length[32] = {};
            if (std::sscanf(line.c_str(), " %31[0-9.] s of %31[0-9.] s", done, length) == 2 &&
                std::string(done) == length)
                return true;
        }
        return false;
    };
    for (Case c : {Case{SIGINT, "finishing"}, Case{SIGTERM, "finishing"}, Case{SIGHUP, "finishing"},
                   Case{SIGINT, "measuring"}, Case{SIGTERM, "recording"}}) {
        SCOPED_TRACE(std::string(signal_name(c.signal)) + " while " + c.phase);
        TempDir dir("run_end_record_stop");
        const fs::path out = dir.path / "out";
        fs::create_directories(out);
        Child child(e2e::bin("chapter3") + " --data " + Data.string() + " --start closing --record " + (out / "v.mp4").string(),
                    dir.path);
        if (std::string(c.phase) == "finishing") {
            for (int i = 0; i < 10000 && !finishing(e2e::slurp(child.err)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else if (std::string(c.phase) == "measuring") {
            // Not a fixed time: a program slow to start (the sanitizers, a busy machine) would
            // still be loading, before any handler is there to take the signal.
            for (int i = 0; i < 5000 && !has_a_child(child.pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        // Twice, as an impatient user does: the second is as orderly as the first.
        ::kill(child.pid, c.signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(child.pid, c.signal);
        EXPECT_EQ(child.wait(), 128 + c.signal) << e2e::slurp(child.err);
        EXPECT_NE(e2e::slurp(child.err).find(std::string("ended by ") + signal_name(c.signal)), std::string::npos)
            << e2e::slurp(child.err);
        EXPECT_TRUE(fs::is_empty(out)) << "left behind: " << fs::directory_iterator(out)->path();
        EXPECT_FALSE(a_process_names(out)) << "an encoder outlived the run";
    }
}

TEST(RunEnd, AStopEndsARecordingWhoseEncoderHasStoppedReading) {
    struct Case {
        const char* what;
        const char* fake_ffmpeg;  // a script in place of ffmpeg; "" for the real one, stopped with SIGSTOP
        std::chrono::milliseconds most;  // from the stop to the end
    };
    // A child that does not go when asked is killed after its grace of two seconds.
    for (Case c : {Case{"a stand-in that never reads", "exec sleep 600", std::chrono::milliseconds(1000)},
                   Case{"a stand-in that never reads nor ends when asked", "trap '' TERM; while :; do sleep 1; done",
                        std::chrono::milliseconds(3000)},
                   Case{"ffmpeg stopped", "", std::chrono::milliseconds(1000)}}) {
        SCOPED_TRACE(c.what);
        TempDir dir("run_end_stall");
        const fs::path out = dir.path / "out";
        const fs::path bin = dir.path / "bin";
        fs::create_directories(out);
        fs::create_directories(bin);
        std::string path;
        if (*c.fake_ffmpeg) {
            std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n" << c.fake_ffmpeg << "\n";
            fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
            path = "env PATH=" + bin.string() + ":" + std::getenv("PATH") + " ";
        }
        Child child(path + e2e::bin("chapter3") + " --data " + Data.string() + " --start closing --record " +
                        (out / "v.mkv").string(),
                    dir.path);
        // The length pass first, a child named as the program: long under the sanitizers.
        pid_t encoder = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while ((encoder = child_not_named(child.pid, "chapter3")) < 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (encoder < 0) child.wait_for(std::chrono::milliseconds(0));
        ASSERT_GT(encoder, 0) << e2e::slurp(child.err);
        if (!*c.fake_ffmpeg) ::kill(encoder, SIGSTOP);
        // Long enough for the pipe to fill: the run then waits for room.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const auto stopped = std::chrono::steady_clock::now();
        ::kill(child.pid, SIGTERM);
        const std::optional<int> code = child.wait_for(c.most + std::chrono::milliseconds(4000));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
        if (!code) ::kill(encoder, SIGKILL);
        ASSERT_TRUE(code) << "still running " << took.count() << " ms after SIGTERM: " << e2e::slurp(child.err);
        EXPECT_EQ(*code, 128 + SIGTERM) << e2e::slurp(child.err);
        EXPECT_LE(took, c.most + ExitCheck);
        EXPECT_TRUE(fs::is_empty(out)) << "left behind: " << fs::directory_iterator(out)->path();
        // Reaped by the system once the run has gone, unless it lives on.
        bool gone = false;
        for (int i = 0; i < 100 && !(gone = ::kill(encoder, 0) != 0); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(gone) << "the encoder outlived the run";
        if (!gone) ::kill(encoder, SIGKILL);
    }
}

TEST(RunEnd, AFifoWithoutAReaderIsWaitedForInTheOpenAndAStopEndsTheWait) {
    TempDir dir("run_end_fifo");
    const fs::path fifo = dir.path / "music.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string said = "waiting for a reader of " + fifo.string();
    // A loaded machine can take seconds to start a sanitized program: its word is waited for
    // by the clock, not by a count of looks.
    const auto waiting = [&](Child& child) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (e2e::slurp(child.err).find(said) == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return e2e::slurp(child.err).find(said) != std::string::npos;
    };
    constexpr auto StopMost = std::chrono::milliseconds(1000) + ExitCheck;
    const std::string line = e2e::bin("chapter1") + " --headless --data " + Data.string() + " --audio-out " + fifo.string();
    {
        SCOPED_TRACE("stopped while it waits");
        Child child(line, dir.path);
        ASSERT_TRUE(waiting(child)) << "no word of the wait: " << e2e::slurp(child.err);
        ::kill(child.pid, SIGTERM);
        const std::optional<int> code = child.wait_for(StopMost);
        ASSERT_TRUE(code) << "the stop was not heard in the open within " << StopMost.count()
                          << " ms: " << e2e::slurp(child.err);
        EXPECT_EQ(*code, 128 + SIGTERM) << e2e::slurp(child.err);
        EXPECT_NE(e2e::slurp(child.err).find("ended by SIGTERM"), std::string::npos) << e2e::slurp(child.err);
    }
    {
        SCOPED_TRACE("a reader comes");
        Child child(line, dir.path);
        ASSERT_TRUE(waiting(child)) << e2e::slurp(child.err);
        const std::string wav = e2e::slurp(fifo);
        const std::optional<int> code = child.wait_for(std::chrono::milliseconds(60000));
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0) << e2e::slurp(child.err);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_GT(wav.size(), 1000000u);
    }
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO is written, not replaced";
}

TEST(RunEnd, EveryRunRemovesWhatRunsKilledOutrightLeftInItsOutputsFoldersAndNothingElse) {
    // A process that has ended: its id names no live one.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const std::string live = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    // Of any output's name: a run may have been killed writing any of them.
    const std::vector<Case> cases = {
        {".v.mp4." + dead + ".video", true},      {".v.mp4." + dead + "-2.part", true},
        {".v.mp4." + dead + ".wav", true},        {".w.mp4." + dead + ".video", true},
        {".a.wav." + dead + ".part", true},       {".frame_000003.png." + dead + ".part", true},
        {".v.mp4." + live + ".video", false},     {".v.mp4." + dead + ".video.keep", false},
        {".v.mp4." + dead + ".notes", false},     {"v.mp4." + dead + ".video", false},
        {".v.mp4.x" + dead + ".video", false},    {"." + dead + ".part", false}};
    struct Run {
        const char* what;
        std::string options;  // the folder is {}
    };
    const std::string record = "--start closing --record-size 320x240 --record ";
    for (const Run& r : {Run{"a recording", record + "{}/v.mp4"}, Run{"a WAV", "--headless --audio-out {}/a.wav"},
                         Run{"a trace", "--headless --trace {}/t.jsonl"},
                         Run{"frames", "--headless --frame-every 10000 --frames {}"}}) {
        SCOPED_TRACE(r.what);
        TempDir dir("run_end_stale");
        for (const Case& c : cases) std::ofstream(dir.path / c.name) << "left";
        fs::create_directories(dir.path / (".v.mp4." + dead + ".part"));
        std::string options = r.options;
        options.replace(options.find("{}"), 2, dir.path.string());
        auto result = run(e2e::bin("chapter3") + " --data " + Data.string() + " " + options, dir.path);
        ASSERT_EQ(result.code, 0) << result.err;
        for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.path / c.name), !c.removed) << c.name;
        EXPECT_TRUE(fs::is_directory(dir.path / (".v.mp4." + dead + ".part"))) << "only files are removed";
    }
}

TEST(RunEnd, OptionsOutOfRangeAreRefusedWithCodeTwo) {
    TempDir dir("run_end_options");
    struct Case {
        const char* options;
        const char* named;
    };
    for (Case c : {Case{"--speed 1e9", "--speed"}, Case{"--speed 1e-9", "--speed"}, Case{"--speed nan", "--speed"},
                   Case{"--speed inf", "--speed"}, Case{"--frame-every nan", "--frame-every"},
                   Case{"--frame-every 1e-9", "--frame-every"}, Case{"--frame-every 14", "--frame-every"},
                   Case{"--time-limit 0", "--time-limit"}, Case{"--time-limit nan", "--time-limit"},
                   Case{"--data /no/such/folder", "/no/such/folder"}, Case{"--frame-every 3600001", "--frame-every"},
                   Case{"--frame-every 3600000.4", "--frame-every"}, Case{"--speed 0x10", "--speed"},
                   Case{"--trace ''", "--trace"}, Case{"--audio-out ''", "--audio-out"}, Case{"--frames ''", "--frames"},
                   Case{"--length-pass", "--length-pass"}}) {
        auto r = run(e2e::bin("chapter1") + " --headless " + c.options, dir.path);
        EXPECT_EQ(r.code, 2) << c.options;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.options << ": " << r.err;
    }
    // Each range takes both its bounds and refuses what lies just beyond either, negative bounds
    // too. A trace that cannot be opened ends an accepted line at once with code 1.
    struct Bound {
        const char* option;
        const char* value;
        bool taken;
    };
    for (Bound b : {Bound{"--speed", "0.01", true}, Bound{"--speed", "0.0099", false}, Bound{"--speed", "100", true},
                    Bound{"--speed", "100.01", false}, Bound{"--frame-every", "14.2682", true},
                    Bound{"--frame-every", "14.26", false}, Bound{"--frame-every", "3600000", true},
                    Bound{"--frame-every", "3600100", false}, Bound{"--time-limit", "1", true},
                    Bound{"--time-limit", "0.999", false}, Bound{"--time-limit", "86400", true},
                    Bound{"--time-limit", "86401", false}, Bound{"--audio-latency", "-1000", true},
                    Bound{"--audio-latency", "-1000.1", false}, Bound{"--audio-latency", "1000", true},
                    Bound{"--audio-latency", "1000.1", false}, Bound{"--audio-latency", "-0.5", true}}) {
        const std::string line = std::string(b.option) + " " + b.value;
        auto r = run(e2e::bin("chapter1") + " --headless --data " + Data.string() + " --trace /no/such/folder/t " + line,
                     dir.path);
        EXPECT_EQ(r.code, b.taken ? 1 : 2) << line << ": " << r.err;
        if (!b.taken) {
            EXPECT_NE(r.err.find(b.option), std::string::npos) << line << ": " << r.err;
        }
    }
    // The bounds themselves, as the message prints them, are taken.
    const fs::path frames = dir.path / "frames";
    auto r = run(e2e::bin("chapter1") + " --headless --time-limit 1 --speed 100 --frame-every 14.2682 --frames " +
                     frames.string() + " --data " + Data.string(),
                 dir.path);
    EXPECT_EQ(r.code, 1) << "ended by its time limit: " << r.err;
    // A second of virtual time at one frame per retrace.
    EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), 71);
}

}  // namespace
