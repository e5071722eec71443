// The programs as a user starts them: deterministic headless runs and the failure ends.
#include <gtest/gtest.h>

#include "run.h"
#include "tests/support/virtual_display.h"

namespace {

using e2e::run;
using e2e::TempDir;

const std::string Data = DEMO_DATA_DIR;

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
    EXPECT_GT(audio[0].size(), 44u + 44100u * 4u) << "at least a second of music";
    auto l = e2e::lines(traces[0]);
    ASSERT_FALSE(l.empty());
    EXPECT_NE(l.front().find("\"op\":\"set_mode\",\"arg\":19"), std::string::npos) << l.front();
    EXPECT_NE(l.back().find("\"op\":\"exit\""), std::string::npos);
    EXPECT_NE(l.back().find("\"code\":0"), std::string::npos);
    for (const auto& line : l)
        for (const char* key : {"\"t_us\":", "\"pos\":", "\"op\":", "\"mode\":", "\"screen\":\"", "\"dac\":\""})
            EXPECT_NE(line.find(key), std::string::npos) << key << " missing in " << line;
}

// Looking at the run must not change it: a trace reads the music's position at every
// operation, and the sound is the same without it, on the GUS and through a card's resampler.
TEST(ProgramFrame, TheTraceDoesNotChangeTheSound) {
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
        EXPECT_TRUE(a == e2e::slurp(plain)) << "the traced run sounds different";
    }
}

TEST(ProgramFrame, MissingModuleEndsInTextModeWithCodeOne) {
    TempDir dir("frame_nomod");
    auto t = dir.path / "t.jsonl";
    auto r = run(e2e::bin("chapter1") + " --headless --data " + dir.path.string() + " --trace " + t.string(), dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Unable to load module file..."), std::string::npos) << r.err;
    auto l = e2e::lines(e2e::slurp(t));
    ASSERT_GE(l.size(), 2u);
    EXPECT_NE(l[l.size() - 2].find("\"mode\":3"), std::string::npos) << l[l.size() - 2];
    EXPECT_NE(l.back().find("\"code\":1"), std::string::npos);
}

TEST(ProgramFrame, NotAModuleIsRefusedLikeAMissingOne) {
    TempDir dir("frame_badmod");
    std::ofstream(dir.path / "urlamma.mod") << std::string(4000, 'x');
    auto r = run(e2e::bin("chapter1") + " --headless --data " + dir.path.string(), dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Unable to load module file..."), std::string::npos) << r.err;
}

TEST(ProgramFrame, NoSoundDeviceShowsTheDriverMessage) {
    test_support::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    TempDir dir("frame_noaudio");
    auto t = dir.path / "t.jsonl";
    auto r = run("DISPLAY=" + x.display() + " SDL_AUDIODRIVER=no_such_driver " + e2e::bin("chapter2") + " --data " +
                     Data + " --trace " + t.string(),
                 dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Cannot initialize sound driver..."), std::string::npos) << r.err;
    auto trace = e2e::slurp(t);
    EXPECT_NE(trace.find("\"mode\":3"), std::string::npos);
}

TEST(ProgramFrame, HelpAndVersion) {
    TempDir dir("frame_help");
    auto help = run(e2e::bin("chapter1") + " --help", dir.path);
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    auto version = run(e2e::bin("chapter3") + " --version", dir.path);
    EXPECT_EQ(version.code, 0);
    EXPECT_NE(version.out.find("chapter3"), std::string::npos);
    EXPECT_EQ(run(e2e::bin("chapter2") + " --no-such-option", dir.path).code, 2);
    EXPECT_EQ(run(e2e::bin("chapter2") + " --audio-out x.wav", dir.path).code, 2) << "capture needs --headless";
}

}  // namespace
