// Starting at a scene: the list of scenes, --start by name or number, a scene that is not
// there, and a window that starts at the last scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/music_ahead.h"
#include "host/outputs.h"
#include "run.h"
#include "tests/support/trace_reader.h"
#include "tests/support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

const std::string Data = DEMO_DATA_DIR;

// The program run from the data folder with no display, so that a window it tried to open
// would fail the run.
e2e::Result run_program(const std::string& program, const std::string& args, const fs::path& dir) {
    return e2e::run("cd '" + Data + "' && env -u DISPLAY SDL_VIDEODRIVER=x11 '" + e2e::bin(program) + "' " + args, dir);
}

// The trace's lines from the marker of the scene on, and up to its chapter's music_stop
// when asked; empty when the scene is not there.
std::vector<std::string> from_scene(const std::vector<std::string>& trace, const std::string& scene,
                                    bool to_chapter_end = false) {
    std::vector<std::string> out;
    const std::string marker = "\"op\":\"scene\",\"arg\":\"" + scene + "\"";
    bool in = false;
    for (const std::string& line : trace) {
        in = in || line.find(marker) != std::string::npos;
        if (!in) continue;
        out.push_back(line);
        if (to_chapter_end && line.find("\"op\":\"music_stop\"") != std::string::npos) break;
    }
    return out;
}

std::vector<std::string> scene_names(const fs::path& trace) {
    std::vector<std::string> names;
    for (const auto& t : test_support::read_trace(trace))
        if (t.op == "scene") names.push_back(t.arg);
    return names;
}

// The samples of a WAV the programs wrote: what follows the "data" chunk's header.
std::string wav_samples(const fs::path& path) {
    const std::string bytes = e2e::slurp(path);
    const auto at = bytes.find("data");
    return at == std::string::npos ? std::string() : bytes.substr(at + 8);
}

struct FullRun {
    fs::path trace;
    fs::path wav;
};

FullRun play_through(const std::string& program, const fs::path& dir) {
    FullRun full{dir / (program + "_full.jsonl"), dir / (program + "_full.wav")};
    const auto r = run_program(program, "--headless --trace '" + full.trace.string() + "' --audio-out '" +
                                             full.wav.string() + "'",
                               dir);
    EXPECT_EQ(r.code, 0) << r.err;
    return full;
}

TEST(StartAtAScene, EachSceneOfChapterOneGoesOnAsTheFullRunDoesFromIt) {
    e2e::TempDir dir("start_chapter1");
    const FullRun full = play_through("chapter1", dir.path);
    const auto full_trace = e2e::lines(e2e::slurp(full.trace));
    const std::string full_wav = wav_samples(full.wav);
    const auto scenes = scene_names(full.trace);
    ASSERT_EQ(scenes.size(), 11u);
    ASSERT_FALSE(full_wav.empty());
    // Every scene by its name, the last by its number too: from the marker on the trace is the
    // full run's, line for line (times, music positions, screens, colour tables), and the
    // music is the full run's from the same frame to its end.
    std::vector<std::pair<std::string, std::string>> starts;
    for (const auto& s : scenes) starts.emplace_back(s, s);
    starts.emplace_back("11", scenes.back());
    for (const auto& [start, scene] : starts) {
        SCOPED_TRACE("--start " + start);
        const fs::path trace = dir.path / ("start_" + start + ".jsonl");
        const fs::path wav = dir.path / ("start_" + start + ".wav");
        const auto r = run_program("chapter1", "--headless --start " + start + " --trace '" + trace.string() +
                                                   "' --audio-out '" + wav.string() + "'",
                                   dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto started = e2e::lines(e2e::slurp(trace));
        ASSERT_FALSE(started.empty());
        EXPECT_EQ(started, from_scene(full_trace, scene));
        const std::string heard = wav_samples(wav);
        ASSERT_FALSE(heard.empty());
        ASSERT_LE(heard.size(), full_wav.size());
        EXPECT_TRUE(full_wav.compare(full_wav.size() - heard.size(), heard.size(), heard) == 0)
            << "the music from the scene on is not the full run's";
    }
}

// The player's chapters follow one another in the run's time: started at a scene of any of
// them, its trace from there on is the full run's, line for line, times included.
TEST(StartAtAScene, ThePlayerStartsAtTheChapterOfTheSceneInTheTimesOfTheWholeRun) {
    e2e::TempDir dir("start_player");
    const auto full = e2e::lines(e2e::slurp(play_through("demo-player", dir.path).trace));
    struct Case {
        std::string start;
        std::string scene;
    };
    for (const Case& c : {Case{"logo", "logo"}, Case{"14", "slide"}, Case{"boot", "boot"}}) {
        SCOPED_TRACE("--start " + c.start);
        const fs::path trace = dir.path / "player.jsonl";
        const auto r = run_program("demo-player", "--headless --start " + c.start + " --trace '" + trace.string() + "'",
                                   dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto expected = from_scene(full, c.scene);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(e2e::lines(e2e::slurp(trace)), expected);
    }
}

struct ListedScene {
    std::string number;
    std::string chapter;  // the player only
    std::string name;
    double seconds = 0.0;       // from its chapter's start
    double demo_seconds = 0.0;  // the player only: from the run's start
};

std::vector<ListedScene> list_scenes(const std::string& program, const fs::path& dir, const std::string& more = "") {
    const auto r = run_program(program, "--list-scenes " + more, dir);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<ListedScene> listed;
    // A header names the columns first.
    const auto all = e2e::lines(r.out);
    EXPECT_FALSE(all.empty());
    if (all.empty()) return listed;
    EXPECT_EQ(all.front(), program == "demo-player" ? "  #  chapter   scene       in chapter      in demo"
                                                    : "  #  scene        begins at");
    for (const auto& line : std::vector<std::string>(all.begin() + 1, all.end())) {
        std::stringstream words(line);
        ListedScene s;
        std::string time;
        words >> s.number;
        if (program == "demo-player") words >> s.chapter;
        words >> s.name >> time;
        const auto seconds_of = [](const std::string& clock) {
            const auto colon = clock.find(':');
            return colon == std::string::npos ? -1.0
                                              : std::stod(clock.substr(0, colon)) * 60 + std::stod(clock.substr(colon + 1));
        };
        s.seconds = seconds_of(time);
        if (program == "demo-player") {
            std::string demo_time;
            words >> demo_time;
            s.demo_seconds = seconds_of(demo_time);
        }
        listed.push_back(s);
    }
    return listed;
}

TEST(StartAtAScene, TheListNamesTheScenesInOrderWithTheTimeEachBeginsAt) {
    e2e::TempDir dir("start_list");
    std::vector<ListedScene> chapters;
    for (const std::string program : {"chapter1", "chapter2", "chapter3"}) {
        SCOPED_TRACE(program);
        const auto listed = list_scenes(program, dir.path);
        std::vector<test_support::TraceLine> marks;
        for (const auto& t : test_support::read_trace(play_through(program, dir.path).trace))
            if (t.op == "scene") marks.push_back(t);
        ASSERT_EQ(listed.size(), marks.size());
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(listed[i].number, std::to_string(i + 1));
            EXPECT_EQ(listed[i].name, marks[i].arg);
            EXPECT_NEAR(listed[i].seconds, static_cast<double>(marks[i].t_us) / 1e6, 0.006) << marks[i].arg;
            chapters.push_back(listed[i]);
            chapters.back().chapter = program;
        }
    }
    // The player numbers the three chapters' scenes through, each with its chapter and the
    // time it begins at in the whole run as well; a name is enough to find any of them.
    const auto player = list_scenes("demo-player", dir.path);
    ASSERT_EQ(player.size(), chapters.size());
    std::vector<test_support::TraceLine> player_marks;
    for (const auto& t : test_support::read_trace(play_through("demo-player", dir.path).trace))
        if (t.op == "scene") player_marks.push_back(t);
    ASSERT_EQ(player_marks.size(), player.size());
    std::set<std::string> names;
    for (std::size_t i = 0; i < player.size(); ++i) {
        EXPECT_EQ(player[i].number, std::to_string(i + 1));
        EXPECT_EQ(player[i].chapter, chapters[i].chapter);
        EXPECT_EQ(player[i].name, chapters[i].name);
        EXPECT_NEAR(player[i].seconds, chapters[i].seconds, 1e-9);
        EXPECT_NEAR(player[i].demo_seconds, static_cast<double>(player_marks[i].t_us) / 1e6, 0.006) << player[i].name;
        EXPECT_TRUE(names.insert(player[i].name).second) << player[i].name << " twice";
    }
}

TEST(StartAtAScene, OnAnotherSoundCardTheScenesComeOnThatCardsClock) {
    // A Sound Blaster counts its ticks in its own frames, so its scenes come a little earlier:
    // the list and the start follow the card played on.
    e2e::TempDir dir("start_card");
    const fs::path full = dir.path / "full.jsonl";
    ASSERT_EQ(run_program("chapter1", "--headless --sound-card sb --trace '" + full.string() + "'", dir.path).code, 0);
    const auto full_trace = e2e::lines(e2e::slurp(full));
    const fs::path trace = dir.path / "start.jsonl";
    ASSERT_EQ(run_program("chapter1", "--headless --sound-card sb --start stars --trace '" + trace.string() + "'", dir.path).code, 0);
    EXPECT_EQ(e2e::lines(e2e::slurp(trace)), from_scene(full_trace, "stars"));
    const auto stars = test_support::read_trace(trace).front();
    const auto listed = list_scenes("chapter1", dir.path, "--sound-card sb");
    ASSERT_EQ(listed.size(), 11u);
    EXPECT_EQ(listed[8].name, "stars");
    EXPECT_NEAR(listed[8].seconds, static_cast<double>(stars.t_us) / 1e6, 0.006);
}

TEST(StartAtAScene, ThePassThatFindsTheScenesWritesNoneOfTheOutputsAsked) {
    e2e::TempDir dir("start_quiet");
    const fs::path out = dir.path / "out";
    fs::create_directories(out);
    std::string asked = "--headless";
    for (const host::Output& o : host::Outputs)
        asked += std::string(" ") + o.option + " '" +
                 (o.kind == host::OutputKind::Frames ? out / "frames" : out / (std::string(o.option + 2) + ".mkv")).string() + "'";
    EXPECT_EQ(list_scenes("chapter1", dir.path, asked).size(), 11u) << asked;
    EXPECT_TRUE(fs::is_empty(out)) << asked;
}

TEST(StartAtAScene, AStartThatNamesNoSceneIsAUsageErrorThatListsThem) {
    e2e::TempDir dir("start_unknown");
    struct Case {
        std::string program;
        std::string args;
        std::string lists;  // a scene the message names
    };
    for (const Case& c : {Case{"chapter1", "--start nope", "11 flashes"}, Case{"chapter1", "--start 0", "1 feldex"},
                          Case{"chapter1", "--start 12", "11 flashes"}, Case{"chapter1", "--start ''", "7 drops"},
                          Case{"demo-player", "--chapter 2 --start feldex", "1 larch"}}) {
        SCOPED_TRACE(c.program + " " + c.args);
        // In a window too: the scene is looked for before a window opens.
        for (const std::string mode : {"--headless ", ""}) {
            const auto r = run_program(c.program, mode + c.args, dir.path);
            EXPECT_EQ(r.code, 2) << r.err;
            EXPECT_NE(r.err.find(c.lists), std::string::npos) << r.err;
        }
    }
}

TEST(StartAtAScene, AWindowStartedAtTheLastSceneShowsAndPlaysItFromItsStartAndEnds) {
    test_support::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    e2e::TempDir dir("start_window");
    const auto full = e2e::lines(e2e::slurp(play_through("chapter1", dir.path).trace));
    const fs::path wav = dir.path / "headless.wav";
    ASSERT_EQ(run_program("chapter1", "--headless --start flashes --audio-out '" + wav.string() + "'", dir.path).code, 0);
    // SDL's disk driver writes what the device is given, silence while the scene is skipped to.
    const fs::path trace = dir.path / "window.jsonl";
    const fs::path device = dir.path / "device.raw";
    const auto r = e2e::run("cd '" + Data + "' && env DISPLAY=" + x.display() +
                                " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + device.string() + "' '" +
                                e2e::bin("chapter1") + "' --start flashes --trace '" + trace.string() + "'",
                            dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    const auto shown = e2e::lines(e2e::slurp(trace));
    ASSERT_GE(shown.size(), 2u);
    // The scene begins in the window as in the full run: time, music, screen and colours.
    EXPECT_EQ(shown.front(), from_scene(full, "flashes").front());
    EXPECT_NE(shown.back().find("\"op\":\"exit\""), std::string::npos) << shown.back();
    // And the music is heard from exactly there: the device gets the headless run's WAV up to
    // the stop. The fade after it follows what the device had been handed by then, later.
    std::string headless = wav_samples(wav);
    const std::size_t fade_bytes = host::MusicAhead::FadeFrames * 4;
    ASSERT_GT(headless.size(), fade_bytes);
    headless.resize(headless.size() - fade_bytes);
    const std::string played = e2e::slurp(device);
    const auto headless_sound = headless.find_first_not_of('\0');
    const auto played_sound = played.find_first_not_of('\0');
    ASSERT_NE(headless_sound, std::string::npos);
    ASSERT_NE(played_sound, std::string::npos);
    ASSERT_GE(played_sound, headless_sound);
    const std::size_t from = played_sound - headless_sound;
    // The device plays what it was handed before the stop, then its fade, then silence; a device
    // slower than the clock (the disk driver on a busy machine) was handed less by then.
    const std::size_t played_end = played.find_last_not_of('\0') + 1;
    ASSERT_GT(played_end, from + fade_bytes);
    const std::size_t n = std::min(headless.size(), played_end - fade_bytes - from);
    EXPECT_GT(n, headless.size() / 2) << "the device got less than half the scene's music";
    EXPECT_TRUE(played.compare(from, n, headless, 0, n) == 0) << "the device did not get the scene's music";
}

}  // namespace

namespace {

TEST(StartAtAScene, ARecordingStartedAtASceneHasItsPictureAndMusicFromThere) {
    e2e::TempDir dir("start_record");
    const fs::path video = dir.path / "flashes.mkv";
    const auto recorded = run_program("chapter1", "--start flashes --record '" + video.string() + "'", dir.path);
    ASSERT_EQ(recorded.code, 0);
    // Its progress counts the part recorded, not the chapter skipped into: "7.7 s of 7.7 s".
    ASSERT_FALSE(recorded.err.empty());
    char done[32] = {};
    char length[32] = {};
    ASSERT_EQ(std::sscanf(e2e::lines(recorded.err).back().c_str(), " %31[0-9.] s of %31[0-9.] s", done, length), 2)
        << recorded.err;
    EXPECT_NEAR(std::stod(done), 7.7, 0.2) << recorded.err;
    EXPECT_STREQ(done, length) << recorded.err;
    // The last scene lasts some 7.7 s; the music must not begin where the chapter began.
    const auto r = e2e::run("ffprobe -v error -show_entries stream=codec_type:format=duration -of compact '" +
                                video.string() + "'",
                            dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto at = r.out.find("format|duration=");
    ASSERT_NE(at, std::string::npos) << r.out;
    const double seconds = std::stod(r.out.substr(at + 16));
    EXPECT_NEAR(seconds, 7.7, 0.2) << r.out;
    EXPECT_NE(r.out.find("codec_type=audio"), std::string::npos) << r.out;
}

}  // namespace
