// Recording a run as a video (--record): rate, length, sound and frames as ffmpeg reads them back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/png.h"
#include "machine/render.h"
#include "run.h"
#include "tests/support/trace_reader.h"

namespace {

namespace fs = std::filesystem;
using e2e::run;
using e2e::TempDir;

const std::string Data = DEMO_DATA_DIR;
constexpr double VideoRate = 70.086;

std::string sh_quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The command line of a program started in the data set's folder.
std::string program(const std::string& name) { return "cd " + sh_quoted(Data) + " && " + sh_quoted(e2e::bin(name)); }

// The streams of a media file as ffprobe reports them: one map of fields per stream, the
// container's own fields under "format".
std::vector<std::map<std::string, std::string>> probe(const fs::path& file, const fs::path& scratch) {
    const auto r = run("ffprobe -v error -count_packets -show_entries "
                       "stream=codec_type,codec_name,r_frame_rate,nb_read_packets,width,height:format=duration "
                       "-of compact=p=0 " + sh_quoted("file:" + file.string()),
                       scratch);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& line : e2e::lines(r.out)) {
        std::map<std::string, std::string> fields;
        std::size_t from = 0;
        while (from <= line.size()) {
            const auto bar = std::min(line.find('|', from), line.size());
            const auto item = line.substr(from, bar - from);
            const auto eq = item.find('=');
            if (eq != std::string::npos) fields[item.substr(0, eq)] = item.substr(eq + 1);
            from = bar + 1;
        }
        if (!fields.empty()) out.push_back(fields);
    }
    return out;
}

double rational(const std::string& text) {
    const auto slash = text.find('/');
    return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

// Runs a decoding ffmpeg and hands its output on in pieces of `piece` bytes.
template <class Each>
void decode(const std::string& args, std::size_t piece, Each each) {
    std::FILE* pipe = ::popen(("ffmpeg -v error -nostdin " + args + " -").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::uint8_t> buffer(piece);
    while (std::fread(buffer.data(), 1, piece, pipe) == piece) each(buffer);
    EXPECT_EQ(::pclose(pipe), 0) << args;
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// A hash of every decoded picture, in order, and one of the whole sound.
struct Decoded {
    std::vector<std::uint64_t> frames;
    std::uint64_t sound = 0;
};

Decoded decode_all(const fs::path& file, int width, int height) {
    Decoded d;
    decode("-i " + sh_quoted(file) + " -map 0:v -f rawvideo -pix_fmt rgb24",
           static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3,
           [&](const std::vector<std::uint8_t>& frame) { d.frames.push_back(fnv1a(frame)); });
    std::vector<std::uint8_t> all;
    decode("-i " + sh_quoted(file) + " -map 0:a -f s16le", 4096,
           [&](const std::vector<std::uint8_t>& b) { all.insert(all.end(), b.begin(), b.end()); });
    d.sound = fnv1a(all);
    return d;
}

// A line of a recording's progress off a terminal: "  12.3 s of 42.1 s, 1.5x", the length
// and the speed each where known.
bool is_progress(const std::string& line) {
    if (line.rfind("  ", 0) != 0) return false;
    const int size = static_cast<int>(line.size());
    double done = 0, length = 0, speed = 0;
    int end = -1;
    const char* text = line.c_str();
    return (std::sscanf(text, "  %lf s of %lf s, %lfx%n", &done, &length, &speed, &end) == 3 && end == size) ||
           (end = -1, std::sscanf(text, "  %lf s of %lf s%n", &done, &length, &end) == 2 && end == size) ||
           (end = -1, std::sscanf(text, "  %lf s, %lfx%n", &done, &speed, &end) == 2 && end == size) ||
           (end = -1, std::sscanf(text, "  %lf s%n", &done, &end) == 1 && end == size);
}

TEST(Recording, HasTheDisplaysRateTheRunsLengthAndItsMusic) {
    struct Case {
        const char* program;
        const char* file;
        const char* audio_codec;
    };
    // The player's WAV holds all three chapters' music one after another.
    for (const Case c : {Case{"chapter2", "out.webm", "opus"}, Case{"demo-player", "out.mp4", "aac"}}) {
        SCOPED_TRACE(c.program);
        TempDir dir("record_probe");
        const fs::path out = dir.path / c.file;
        const fs::path trace = dir.path / "trace.jsonl";
        const auto r = run(program(c.program) + " --record " + sh_quoted(out) + " --record-size 320x240 --trace " +
                               sh_quoted(trace),
                           dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const double length = static_cast<double>(test_support::read_trace(trace).back().t_us) / 1e6;

        const auto streams = probe(out, dir.path);
        ASSERT_EQ(streams.size(), 3u) << "a video stream, an audio stream and the container";
        EXPECT_EQ(streams[0].at("codec_type"), "video");
        EXPECT_EQ(streams[0].at("width"), "320");
        EXPECT_EQ(streams[0].at("height"), "240");
        // MP4 keeps the rate as it was given; the Matroska reader derives it from a frame
        // duration in nanoseconds and keeps its fraction's numerator below 30000.
        if (std::string(c.file).ends_with(".mp4"))
            EXPECT_EQ(streams[0].at("r_frame_rate"), "35043/500");
        else
            EXPECT_NEAR(rational(streams[0].at("r_frame_rate")), VideoRate, 1e-5);
        // One frame for each retrace up to the end of the run, the last one at the end.
        const long long retraces = static_cast<long long>(std::floor(length * machine::RefreshHz)) + 1;
        EXPECT_NEAR(std::stoll(streams[0].at("nb_read_packets")), retraces, 1);
        EXPECT_EQ(streams[1].at("codec_type"), "audio");
        EXPECT_EQ(streams[1].at("codec_name"), c.audio_codec);
        // WebM counts time from the first audio sample, and Opus begins with 312 samples of
        // encoder delay at 48 kHz that are not played: the picture starts that much (6.5 ms, 7 in
        // the container's milliseconds) after the file's time 0, so the file is that much longer.
        const double opus_delay = c.audio_codec == std::string("opus") ? 0.007 : 0.0;
        EXPECT_NEAR(std::stod(streams[2].at("duration")), length + opus_delay, 1.0 / VideoRate);
        // The music plays in it, though the run writes no WAV of its own.
        int loudest = 0;
        decode("-i " + sh_quoted(out) + " -map 0:a -f s16le", 4096, [&](const std::vector<std::uint8_t>& b) {
            for (std::size_t i = 0; i + 1 < b.size(); i += 2)
                loudest = std::max(loudest, std::abs(static_cast<int>(static_cast<std::int16_t>(b[i] | b[i + 1] << 8))));
        });
        EXPECT_GT(loudest, 4096) << "the music is silent";

        // Not a terminal: the progress ends on a line with the whole length.
        char done[64];
        std::snprintf(done, sizeof done, "%.1f s of %.1f s", length, length);
        EXPECT_NE(r.err.find(done), std::string::npos) << r.err;
        // A clean recording says nothing but its progress: no word of ffmpeg's.
        for (const auto& line : e2e::lines(r.err)) EXPECT_TRUE(is_progress(line)) << line;
        // Nothing but the file and the trace is left in the folder.
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path)) left.insert(e.path().filename().string());
        EXPECT_EQ(left, (std::set<std::string>{c.file, "trace.jsonl", "stdout.txt", "stderr.txt"}));
    }
}

TEST(Recording, TwoRecordingsOfAChapterAreTheSameFrameForFrame) {
    TempDir dir("record_twice");
    std::vector<Decoded> runs;
    for (const char* name : {"a.mp4", "b.mp4"}) {
        const auto r = run(program("chapter3") + " --record " + sh_quoted(dir.path / name) + " --record-size 320x240",
                           dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        runs.push_back(decode_all(dir.path / name, 320, 240));
    }
    ASSERT_GT(runs[0].frames.size(), 3000u);
    // Pictures that move, in graphics and text mode, not one still frame.
    EXPECT_GT(std::set<std::uint64_t>(runs[0].frames.begin(), runs[0].frames.end()).size(), 100u);
    EXPECT_EQ(runs[0].frames, runs[1].frames);
    EXPECT_EQ(runs[0].sound, runs[1].sound);
}

// The picture of a captured PNG as the recording scales it: the source pixel under the
// centre of each output pixel.
std::vector<std::uint8_t> scaled(const host::RgbPng& png, int width, int height) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>((y + 0.5) * png.height / height);
        for (int x = 0; x < width; ++x) {
            const int sx = static_cast<int>((x + 0.5) * png.width / width);
            const auto* p = &png.rgb[3 * (static_cast<std::size_t>(sy) * static_cast<std::size_t>(png.width) +
                                          static_cast<std::size_t>(sx))];
            out.insert(out.end(), p, p + 3);
        }
    }
    return out;
}

TEST(Recording, ShowsTheDisplayOfEachTracedMomentAndHearsTheMusicFromItsStart) {
    TempDir dir("record_frames");
    const fs::path out = dir.path / "out.mkv";
    const fs::path frames = dir.path / "frames";
    const fs::path trace = dir.path / "trace.jsonl";
    const fs::path wav = dir.path / "music.wav";
    constexpr int Width = 640;
    constexpr int Height = 480;
    const auto r = run(program("chapter3") + " --record " + sh_quoted(out) + " --record-size 640x480 --frames " +
                           sh_quoted(frames) + " --trace " + sh_quoted(trace) + " --audio-out " + sh_quoted(wav),
                       dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = test_support::read_trace(trace);
    const auto png_count = static_cast<std::size_t>(std::distance(fs::directory_iterator(frames), fs::directory_iterator()));
    EXPECT_EQ(std::stoul(probe(out, dir.path)[0].at("nb_read_packets")), png_count);

    // The first frame at or after a traced moment (a graphics scene, the text screens, the
    // end) and the frame before it, which shows the display before the traced change.
    const double retrace_us = 1e6 / machine::RefreshHz;
    std::vector<std::pair<std::size_t, int>> wanted;  // frame, the trace's video mode (-1: either)
    std::set<std::string> seen;
    for (const auto& line : lines) {
        if ((line.op == "draw_mouth_frame" || line.op == "show_boot_screen" || line.op == "type_dos_commands" ||
             line.op == "exit") &&
            seen.insert(line.op).second) {
            const auto at = line.op == "exit" ? png_count - 1
                                              : static_cast<std::size_t>(std::ceil(static_cast<double>(line.t_us) / retrace_us));
            wanted.emplace_back(at - 1, -1);
            wanted.emplace_back(at, line.mode);
        }
    }
    ASSERT_EQ(wanted.size(), 8u);
    std::string select;
    for (const auto& [frame, mode] : wanted) select += (select.empty() ? "" : "+") + ("eq(n\\," + std::to_string(frame) + ")");
    std::size_t i = 0;
    std::vector<std::uint8_t> before;
    std::size_t changes = 0;
    decode("-i " + sh_quoted(out) + " -map 0:v -vf \"select='" + select + "'\" -vsync passthrough -f rawvideo -pix_fmt rgb24",
           static_cast<std::size_t>(Width * Height * 3), [&](const std::vector<std::uint8_t>& picture) {
               ASSERT_LT(i, wanted.size());
               const auto [frame, mode] = wanted[i++];
               char name[32];
               std::snprintf(name, sizeof name, "frame_%06zu.png", frame);
               host::RgbPng png;
               std::string why;
               ASSERT_TRUE(host::read_png_rgb((frames / name).string(), png, why)) << why;
               // Text mode is 80x25 cells of 9x16, mode 13h 320x200: both fill the same frame.
               if (mode >= 0) {
                   EXPECT_EQ(png.width, mode == 3 ? machine::TextPixelWidth : 320) << name;
               }
               EXPECT_TRUE(picture == scaled(png, Width, Height)) << name;
               changes += i % 2 == 0 && picture != before;
               before = picture;
           });
    EXPECT_EQ(i, wanted.size());
    // The mouth and the first text screen appear at their traced moments, a frame late for a
    // recording that had lost one.
    EXPECT_GE(changes, 2u);

    // The sound is the WAV, sample for sample (FLAC is lossless), after silence until the
    // music started.
    const std::string music = e2e::slurp(wav).substr(44);
    std::vector<std::uint8_t> heard;
    decode("-i " + sh_quoted(out) + " -map 0:a -f s16le", 4, [&](const std::vector<std::uint8_t>& b) {
        heard.insert(heard.end(), b.begin(), b.end());
    });
    const auto first_sound = [](const auto& bytes) {
        return static_cast<std::size_t>(std::find_if(bytes.begin(), bytes.end(), [](auto b) { return b != 0; }) -
                                        bytes.begin()) / 4;
    };
    const std::size_t delay = first_sound(heard) - first_sound(music);
    const auto start = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.op == "music_play"; });
    ASSERT_NE(start, lines.end());
    // music_play returns a poll after the kit has started the music.
    EXPECT_NEAR(static_cast<double>(delay), static_cast<double>(start->t_us) * 44100.0 / 1e6, 1.0);
    ASSERT_GE(heard.size(), 4 * delay + music.size());
    EXPECT_TRUE(std::all_of(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(4 * delay),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(music.begin(), music.end(), heard.begin() + static_cast<std::ptrdiff_t>(4 * delay),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST(Recording, RefusesACommandLineItCannotRecordBeforeAnythingRuns) {
    TempDir dir("record_usage");
    const fs::path trace = dir.path / "trace.jsonl";
    for (const std::string args :
         {"--record out.avi", "--record out", "--record out.mp4.part", "--record-size 640x480",
          "--record out.mp4 --record-size 0x0", "--record out.mp4 --record-size 321x240",
          "--record out.mp4 --record-size 640x", "--record out.mp4 --record-size 640x480x2",
          "--record out.mp4 --record-size 8000x480", "--record out.mp4 --record-size -640x480",
          "--record out.mp4 --record-size 640*480", "--record out.mp4 --record-size 14x14"}) {
        const auto r = run("cd " + sh_quoted(dir.path) + " && " + sh_quoted(e2e::bin("chapter2")) + " --data " + sh_quoted(Data) +
                               " --trace " + sh_quoted(trace) + " " + args,
                           dir.path);
        EXPECT_EQ(r.code, 2) << args << ": " << r.err;
        EXPECT_FALSE(fs::exists(trace)) << args;
        EXPECT_FALSE(fs::exists(dir.path / "out.mp4")) << args;
    }
}

// Ctrl-C in a terminal reaches every process of the foreground group: the run ends in order
// with the shell's code for it, and the encoder, which the run ends itself, leaves nothing.
TEST(Recording, CtrlCEndsTheRunInOrderAndLeavesNoFile) {
    TempDir dir("record_interrupt");
    const fs::path out = dir.path / "out" / "demo.mp4";
    fs::create_directories(out.parent_path());
    const fs::path script = dir.path / "interrupt.sh";
    {
        std::ofstream s(script);
        // The shell that stands in for the terminal ignores the signal it sends its group.
        s << "trap '' INT\n"
          << sh_quoted(e2e::bin("chapter1")) << " --data " << sh_quoted(Data) << " --record " << sh_quoted(out)
          << " --record-size 320x240 &\n"
          << "p=$!\nsleep 1.5\nkill -INT -$$\nwait $p\necho $?\n";
    }
    const auto r = run("setsid bash " + sh_quoted(script), dir.path);
    EXPECT_EQ(r.out, "130\n") << r.err;
    EXPECT_NE(r.err.find("ended by SIGINT"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(out.parent_path()));
}

// The name comes from the command line: ffmpeg must take none of it for a protocol or an option.
TEST(Recording, TakesTheFileNameAsAPlainFileWhateverItSays) {
    TempDir dir("record_names");
    const fs::path folder = dir.path / "pipe:1";
    fs::create_directories(folder);
    for (const char* name : {"-y $x.mp4", "http:x.webm"}) {
        const fs::path out = folder / name;
        // A relative name, as a user types it: its folder reads like ffmpeg's pipe protocol.
        const auto r = run("cd " + sh_quoted(dir.path) + " && " + sh_quoted(e2e::bin("chapter2")) + " --data " +
                               sh_quoted(Data) + " --record " + sh_quoted(fs::path("pipe:1") / name) + " --record-size 32x24",
                           dir.path);
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << name << ": nothing on standard output";
        ASSERT_TRUE(fs::exists(out)) << name;
        EXPECT_EQ(probe(out, dir.path).size(), 3u) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST(Recording, AnEncoderThatFailsLeavesNoFileAndSaysSo) {
    struct Case {
        const char* what;
        const char* fake_ffmpeg;  // a script in place of ffmpeg, "" for the real one, nullptr for none at all
        const char* folder;       // under the test's folder
        const char* extra;
        const char* says;
    };
    const Case cases[] = {
        {"a folder that does not exist", "", "missing", "", "cannot write"},
        {"no ffmpeg", nullptr, "out", "", "ffmpeg program is not installed"},
        {"ffmpeg fails at once", "exit 1", "out", "", "failed"},
        {"ffmpeg stops reading", "head -c 100000 >/dev/null; exit 0", "out", "", "ffmpeg stopped taking frames"},
        {"ffmpeg is killed while it takes the frames", "head -c 100000 >/dev/null; kill -KILL $$", "out", "",
         "ffmpeg was killed by signal 9"},
        {"ffmpeg is killed as it ends the frames", "cat >/dev/null; kill -KILL $$", "out", "", "ffmpeg was killed by signal 9"},
        {"ffmpeg takes every frame and fails", "cat >/dev/null; exit 1", "out", "", "could not encode the frames"},
        {"ffmpeg makes nothing", "cat >/dev/null; exit 0", "out", "", "empty file"},
        {"the disk fills while the music goes in",
         "case \"$*\" in *pipe:0*) exec \"$REAL_FFMPEG\" \"$@\";; esac; echo 'No space left on device' >&2; exit 1",
         "out", "", "could not add the music"},
        {"the run fails", "", "out", "--time-limit 5", "not written: the run did not play to its end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("record_fail");
        const fs::path bin = dir.path / "bin";
        fs::create_directories(bin);
        fs::create_directories(dir.path / "out");
        std::string path = "REAL_FFMPEG=\"$(command -v ffmpeg)\" PATH=" + sh_quoted(bin) + ":\"$PATH\" ";
        if (c.fake_ffmpeg == nullptr) {
            path = "PATH=" + sh_quoted(bin) + " ";
        } else if (*c.fake_ffmpeg) {
            std::FILE* f = std::fopen((bin / "ffmpeg").c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fprintf(f, "#!/bin/sh\n%s\n", c.fake_ffmpeg);
            ASSERT_EQ(std::fclose(f), 0);
            fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
        }
        const fs::path out = dir.path / c.folder / "out.mp4";
        const auto r = run(path + sh_quoted(e2e::bin("chapter2")) + " --data " + sh_quoted(Data) + " --record " + sh_quoted(out) +
                               " --record-size 32x24 " + c.extra,
                           dir.path);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(out.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Neither the file nor anything half-made beside it.
        EXPECT_TRUE(fs::is_empty(dir.path / "out"));
    }
}

}  // namespace
