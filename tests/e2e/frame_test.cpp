// The programs as a user starts them: deterministic headless runs and the failure ends.
#include <gtest/gtest.h>

#include <chrono>

#include "run.h"
#include "tests/support/virtual_display.h"

namespace {

using e2e::run;
using e2e::TempDir;

const std::string Data = DEMO_DATA_DIR;

// The two runs differ only in the names of their output files, so neither the trace nor the WAV
// may hold a wall clock time or its own path.
TEST(ProgramFrame, HeadlessRunsAreDeterministic) {
    TempDir dir("frame_det");
    std::string traces[2], audio[2];
    for (int i = 0; i < 2; ++i) {
        auto t = dir.path / ("t" + std::to_string(i) + ".jsonl");
        auto w = dir.path / ("a" + std::to_string(i) + ".wav");
        auto r = run(e2e::bin("chapter2") + " --headless --data " + Data + " --trace " + t.string() +
                         " --audio-out " + w.string(),
                     dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        traces[i] = e2e::slurp(t);
        audio[i] = e2e::slurp(w);
    }
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(audio[0], audio[1]);
    // Equal files could both be empty. The bound is 44 bytes of WAV header plus 44100 frames of 4
    // bytes, 176444 in all.
    EXPECT_GT(audio[0].size(), 44u + 44100u * 4u) << "at least a second of music";
    auto l = e2e::lines(traces[0]);
    // front() and back() are undefined on an empty vector, so the test has to stop here if the
    // trace has no lines.
    ASSERT_FALSE(l.empty());
    EXPECT_NE(l.front().find("\"op\":\"set_mode\",\"arg\":19"), std::string::npos) << l.front();
    EXPECT_NE(l.back().find("\"op\":\"exit\""), std::string::npos);
    EXPECT_NE(l.back().find("\"code\":0"), std::string::npos);
    // The keys for screen and dac include the opening quote, so their values must be strings and
    // not numbers.
    for (const auto& line : l)
        for (const char* key : {"\"t_us\":", "\"pos\":", "\"op\":", "\"mode\":", "\"screen\":\"", "\"dac\":\""})
            EXPECT_NE(line.find(key), std::string::npos) << key << " missing in " << line;
}

// Looking at the run must not change it: a trace reads the music's position at every
// operation, and the sound is the same without it, on the GUS and through a card's resampler.
TEST(ProgramFrame, TheTraceDoesNotChangeTheSound) {
    // The card option starts with a space because it is joined directly to the program's path; the
    // empty entry leaves the default card.
    for (const std::string card : {"", " --sound-card sb"}) {
        SCOPED_TRACE(card);
        TempDir dir("frame_trace_sound");
        const auto traced = dir.path / "traced.wav";
        const auto plain = dir.path / "plain.wav";
        auto r = run(e2e::bin("chapter1") + card + " --headless --data " + Data + " --trace " +
                         (dir.path / "t.jsonl").string() + " --audio-out " + traced.string(),
                     dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        r = run(e2e::bin("chapter1") + card + " --headless --data " + Data + " --audio-out " + plain.string(), dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string a = e2e::slurp(traced);
        EXPECT_GT(a.size(), 44u + 44100u * 4u);
        // A plain comparison inside EXPECT_TRUE keeps a failure readable: EXPECT_EQ would print
        // the contents of both WAV files.
        EXPECT_TRUE(a == e2e::slurp(plain)) << "the traced run sounds different";
    }
}

TEST(ProgramFrame, MissingModuleEndsInTextModeWithCodeOne) {
    TempDir dir("frame_nomod");
    auto t = dir.path / "t.jsonl";
    // The temporary folder serves as the data folder and holds no module.
    auto r = run(e2e::bin("chapter1") + " --headless --data " + dir.path.string() + " --trace " + t.string(), dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Unable to load module file..."), std::string::npos) << r.err;
    auto l = e2e::lines(e2e::slurp(t));
    // The next check reads the line before the last, and size() - 2 would wrap round to a huge
    // index on a shorter trace.
    ASSERT_GE(l.size(), 2u);
    EXPECT_NE(l[l.size() - 2].find("\"mode\":3"), std::string::npos) << l[l.size() - 2];
    EXPECT_NE(l.back().find("\"code\":1"), std::string::npos);
}

TEST(ProgramFrame, NotAModuleIsRefusedLikeAMissingOne) {
    TempDir dir("frame_badmod");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program starts. At offset 1080, where a MOD file keeps its four-letter tag, it reads xxxx.
    std::ofstream(dir.path / "urlamma.mod") << std::string(4000, 'x');
    auto r = run(e2e::bin("chapter1") + " --headless --data " + dir.path.string(), dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Unable to load module file..."), std::string::npos) << r.err;
}

// A machine without a sound card, as a server or a session over ssh has: the window plays
// the scene as headless does, line for line, paced by the wall clock, with one line to say why
// nothing is heard.
TEST(ProgramFrame, WithoutASoundDeviceTheWindowPlaysSilentlyInTime) {
    test_support::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    TempDir dir("frame_noaudio");
    const auto headless = dir.path / "headless.jsonl";
    // The headless run gives the reference trace and comes before the clock starts, so its time is
    // not counted.
    ASSERT_EQ(run(e2e::bin("chapter1") + " --headless --data " + Data + " --start flashes --trace " + headless.string(),
                  dir.path)
                  .code,
              0);
    const auto window = dir.path / "window.jsonl";
    const auto start = std::chrono::steady_clock::now();
    // The assignments before the command set the environment for this run only. If the window
    // never closes, timeout ends it after 60 seconds with code 124, and the code check fails
    // instead of the test hanging.
    auto r = run("DISPLAY=" + x.display() + " SDL_AUDIODRIVER=no_such_driver timeout 60 " + e2e::bin("chapter1") +
                     " --data " + Data + " --start flashes --trace " + window.string(),
                 dir.path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.code, 0) << r.err;
    const auto said = e2e::lines(r.err);
    // Exactly one line is allowed, so a warning repeated during the scene fails too. The assertion
    // also guards the reads of said[0].
    ASSERT_EQ(said.size(), 1u) << r.err;
    EXPECT_NE(said[0].find("no sound output"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("no_such_driver"), std::string::npos) << "the line says why: " << said[0];
    const auto shown = e2e::slurp(window);
    // The comparison covers the t_us values as well, so the windowed trace must carry virtual
    // times even though the wall clock paces it.
    EXPECT_EQ(shown, e2e::slurp(headless));
    // The scene lasts 7.7 s of the demo's time.
    const auto l = e2e::lines(shown);
    ASSERT_GE(l.size(), 2u);
    // Only a lower bound is checked, 0.7 s under the scene's length; a slow start of the program
    // or the display cannot fail it.
    EXPECT_GT(seconds, 7.0) << "not paced by the wall clock";
}

// Without a display SDL would take a driver that shows nothing and play the demo unseen; a
// driver asked for by name is the user's to have.
TEST(ProgramFrame, WithoutADisplayTheWindowSaysSoUnlessADriverWasAskedFor) {
    TempDir dir("frame_nodisplay");
    struct Case {
        const char* env;
        int code;
        bool told;
    };
    for (Case c : {Case{"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR", 1, true},
                   Case{"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR=relative", 1, true},
                   Case{"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4097", 1, true},
                   Case{"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen", 0, false}}) {
        SCOPED_TRACE(c.env);
        auto r = run(std::string(c.env) + " SDL_AUDIODRIVER=dummy timeout 60 " + e2e::bin("chapter1") + " --data " +
                         Data + " --start flashes",
                     dir.path);
        EXPECT_EQ(r.code, c.code) << r.err;
        const bool told = r.err.find("no display") != std::string::npos;
        EXPECT_EQ(told, c.told) << r.err;
        if (c.told) {
            // The program's own word alone, none of the libraries' that looked for a display.
            EXPECT_EQ(e2e::lines(r.err).size(), 1u) << r.err;
            EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("--record"), std::string::npos) << r.err;
        }
    }
}

TEST(ProgramFrame, HelpAndVersion) {
    TempDir dir("frame_help");
    // The help names each option's value in its own words, and the keys after the options;
    // none of CLI11's types, ranges or needs shows through.
    for (const char* program : {"chapter1", "demo-player"}) {
        SCOPED_TRACE(program);
        const auto help = run(e2e::bin(program) + " --help", dir.path);
        EXPECT_EQ(help.code, 0);
        for (const char* says : {"--headless", "--scale N ", "--record-size WIDTHxHEIGHT ", "--frames DIR ",
                                 "Keys in the window:", "  Escape ", "  Page Down ", "  F12 "})
            EXPECT_NE(help.out.find(says), std::string::npos) << says << " in\n" << help.out;
        for (const char* leak : {"INT", "TEXT", "FLOAT", "in [", "Needs:", "e+0"})
            EXPECT_EQ(help.out.find(leak), std::string::npos) << leak << " in\n" << help.out;
    }
    // Every program, the data builder's demotool too, names the build's one version and the
    // terms it is passed on under.
    for (const char* program : {"chapter1", "chapter2", "chapter3", "demo-player", "demotool"}) {
        auto version = run(e2e::bin(program) + " --version", dir.path);
        EXPECT_EQ(version.code, 0) << program;
        EXPECT_EQ(version.out.rfind(std::string(program) + " " + DEMO_VERSION + "\n", 0), 0u) << version.out;
        EXPECT_NE(version.out.find("code is under the MIT licence"), std::string::npos) << version.out;
        EXPECT_NE(version.out.find("data set under Creative Commons Attribution 4.0"), std::string::npos) << version.out;
    }
    EXPECT_EQ(run(e2e::bin("chapter2") + " --no-such-option", dir.path).code, 2);
    EXPECT_EQ(run(e2e::bin("chapter2") + " --audio-out x.wav", dir.path).code, 2) << "capture needs --headless";
}

}  // namespace
