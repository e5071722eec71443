// Where a run's outputs go: through links, to pipes and standard output, never onto the data
// set nor onto each other, under their names only when whole, into folders that are there.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;
using e2e::run;
using e2e::TempDir;

const fs::path Data = DEMO_DATA_DIR;

std::string sh_quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string chapter(const std::string& program) { return sh_quoted(e2e::bin(program)) + " --data " + sh_quoted(Data); }

// The names in a folder, sorted, the run's own stdout.txt and stderr.txt left out.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "stdout.txt" && name != "stderr.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The samples of a WAV as ffmpeg decodes them: the same whatever the header claims.
std::string samples_of(const std::string& wav_source, const fs::path& scratch) {
    const fs::path pcm = scratch / "samples.raw";
    run("{ " + wav_source + " | ffmpeg -hide_banner -loglevel error -f wav -i - -f s16le -y " + sh_quoted(pcm) + "; }", scratch);
    return e2e::slurp(pcm);
}

TEST(OutputPlaces, ALinkIsWrittenThroughAndAPipeOrDeviceAsItGoes) {
    TempDir dir("places_links");
    const fs::path& d = dir.path;
    ASSERT_EQ(run(chapter("chapter1") + " --headless --audio-out " + sh_quoted(d / "plain.wav"), d).code, 0);
    const std::string plain = e2e::slurp(d / "plain.wav");
    const std::string plain_samples = samples_of("cat " + sh_quoted(d / "plain.wav"), d);
    ASSERT_GT(plain_samples.size(), 1000000u);
    struct Case {
        const char* what;
        std::string link_to;  // where out.wav (or out.mkv) points; "" for no link
        std::string line;     // the program's options: its exit code goes to code.txt
        int code;
        fs::path written;     // the file that holds the output after; "" for none
    };
    const std::string program = chapter("chapter1");
    const std::vector<Case> cases = {
        {"a link to a file", "target.wav", program + " --headless --audio-out out.wav; echo $? >code.txt", 0, d / "target.wav"},
        {"a link to no file yet", "new.wav", program + " --headless --audio-out out.wav; echo $? >code.txt", 0, d / "new.wav"},
        {"a link to standard output, a pipe", "/proc/self/fd/1",
         "{ " + program + " --headless --audio-out out.wav; echo $? >code.txt; } | cat >piped.wav", 0, d / "piped.wav"},
        {"standard output", "", "{ " + program + " --headless --audio-out -; echo $? >code.txt; } | cat >piped.wav", 0,
         d / "piped.wav"},
        {"a recording's link to a full device", "/dev/full", program + " --start 2 --record out.mkv; echo $? >code.txt", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"out.wav", "out.mkv", "target.wav", "new.wav", "piped.wav", "-", "code.txt"})
            fs::remove(d / name);
        std::ofstream(d / "target.wav") << "old";
        const fs::path link = d / (c.line.find("mkv") != std::string::npos ? "out.mkv" : "out.wav");
        if (!c.link_to.empty()) fs::create_symlink(c.link_to, link);
        const auto r = run("cd " + sh_quoted(d) + " && { " + c.line + "; }", d);
        EXPECT_EQ(e2e::slurp(d / "code.txt"), std::to_string(c.code) + "\n") << r.err;
        if (!c.link_to.empty()) {
            EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced";
        }
        EXPECT_FALSE(fs::exists(d / "-")) << "- is standard output, not a file";
        if (!c.written.empty()) {
            // A file's header has the sizes, a stream's claims the most: the samples are the same.
            if (c.written != d / "piped.wav") {
                EXPECT_TRUE(e2e::slurp(c.written) == plain) << "not the WAV of a plain run";
            }
            EXPECT_TRUE(samples_of("cat " + sh_quoted(c.written), d) == plain_samples) << "not the samples of a plain run";
        }
        for (const std::string& name : names_in(d)) EXPECT_NE(name.front(), '.') << "a temporary left: " << name;
    }
    // Straight into a reader, as sox or ffmpeg takes it.
    EXPECT_TRUE(samples_of(chapter("chapter1") + " --headless --audio-out -", d) == plain_samples);
}

TEST(OutputPlaces, AnOutputOnAFrameOrInTheDataFolderIsRefusedBeforeAnythingIsWritten) {
    TempDir dir("places_clash");
    const fs::path data = dir.path / "data";
    fs::copy(Data, data);
    // The copy as it was made: the build's own data folder may meanwhile hold another test's file.
    const std::vector<std::string> had = names_in(data);
    std::vector<std::string> contents;
    for (const std::string& name : had) contents.push_back(e2e::slurp(data / name));
    const std::string d = sh_quoted(dir.path);
    struct Case {
        std::string options;
        std::string says;
    };
    for (const Case& c : {Case{"--frames f --trace f/frame_000003.png", "is a frame that --frames f writes"},
                          Case{"--frames f --audio-out f/frame_000003.png", "is a frame that --frames f writes"},
                          Case{"--frames f --audio-out ./f/../f/frame_000000.png", "is a frame that --frames f writes"},
                          Case{"--record x.mkv --frames x.mkv", "are the same file"},
                          Case{"--trace data/soundfont-licence.txt", "is in the data folder"},
                          Case{"--trace data/.files", "is in the data folder"},
                          Case{"--audio-out data/new.wav", "is in the data folder"},
                          Case{"--frames data", "is in the data folder"},
                          Case{"--frames data/frames", "is in the data folder"}}) {
        SCOPED_TRACE(c.options);
        const auto r = run("cd " + d + " && " + sh_quoted(e2e::bin("chapter1")) + " --headless --data data " + c.options, dir.path);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"data"});
        EXPECT_EQ(names_in(data), had);
        for (std::size_t i = 0; i < had.size(); ++i) EXPECT_EQ(e2e::slurp(data / had[i]), contents[i]) << had[i];
    }
}

TEST(OutputPlaces, AWavAppearsUnderItsNameOnlyWhenTheRunIsWhole) {
    TempDir dir("places_whole");
    const fs::path no_font = dir.path / "no_font";
    fs::create_directories(no_font);
    for (const auto& entry : fs::directory_iterator(Data))
        if (entry.path().filename() != "intro.fnt") fs::create_symlink(entry.path(), no_font / entry.path().filename());
    const fs::path out = dir.path / "out";
    fs::create_directories(out);
    const std::string wav = " --headless --audio-out " + sh_quoted(out / "a.wav");
    struct Case {
        const char* what;
        std::string line;
        int code;
        int signal;  // sent once the WAV is being written; 0: none
    };
    for (const Case& c : {Case{"a time limit", chapter("chapter1") + " --time-limit 1" + wav, 1, 0},
                          Case{"a missing font", sh_quoted(e2e::bin("chapter1")) + " --data " + sh_quoted(no_font) + wav, 1, 0},
                          Case{"SIGINT", chapter("chapter3") + " --speed 0.01" + wav, 128 + SIGINT, SIGINT}}) {
        SCOPED_TRACE(c.what);
        Child child(c.line, dir.path);
        if (c.signal) {
            for (int i = 0; i < 5000 && fs::is_empty(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ::kill(child.pid, c.signal);
        }
        EXPECT_EQ(child.wait(), c.code) << e2e::slurp(child.err);
        EXPECT_NE(e2e::slurp(child.err).find("a.wav not written"), std::string::npos) << e2e::slurp(child.err);
        EXPECT_EQ(names_in(out), std::vector<std::string>{}) << "a cut WAV under its name, or its temporary";
    }
}

TEST(OutputPlaces, AFileSizeLimitIsAWriteFailureWithItsReason) {
    struct Case {
        std::string options;
        int limit_blocks;
    };
    for (const Case& c : {Case{"--headless --audio-out out/a.wav", 100}, Case{"--headless --trace out/t.jsonl", 4},
                          Case{"--headless --frames out/f --frame-every 100", 1},
                          Case{"--start 2 --record out/v.mkv --record-size 32x24", 100}}) {
        SCOPED_TRACE(c.options);
        TempDir dir("places_fsize");
        fs::create_directories(dir.path / "out");
        // No trap here: the program itself takes the limit's signal for a failed write.
        const auto r = run("cd " + sh_quoted(dir.path) + " && ulimit -f " + std::to_string(c.limit_blocks) + " && " +
                               chapter("chapter1") + " " + c.options,
                           dir.path);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_TRUE(r.err.find("File too large") != std::string::npos || r.err.find("signal 25") != std::string::npos) << r.err;
        // The frames written whole before the limit stay; nothing cut, no temporary.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path / "out")) {
            if (entry.is_directory()) continue;
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.starts_with("frame_")) << "left: " << entry.path();
        }
    }
}

TEST(OutputPlaces, LongNamesAStaleFramesFolderAndMissingFolders) {
    TempDir dir("places_names");
    const fs::path& d = dir.path;
    // Names as long as the file system takes: the temporaries beside them fit too.
    for (std::size_t length : {246u, 250u, 255u}) {
        for (const char* ext : {".wav", ".mkv"}) {
            const std::string name = std::string(length - 4, 'n') + ext;
            const std::string option = std::string(ext) == ".wav" ? " --headless --audio-out " : " --start 2 --record-size 32x24 --record ";
            const auto r = run(chapter("chapter1") + option + sh_quoted(d / name), d);
            EXPECT_EQ(r.code, 0) << length << ext << ": " << r.err;
            EXPECT_TRUE(fs::exists(d / name)) << length << ext;
            fs::remove(d / name);
        }
    }
    // Frames of a longer run before are removed past the last one this run wrote.
    const fs::path frames = d / "frames";
    fs::create_directories(frames);
    for (const char* name : {"frame_000005.png", "frame_009999.png", "frame_100000.png", "notes.txt"})
        std::ofstream(frames / name) << "old";
    auto r = run(chapter("chapter1") + " --headless --time-limit 1 --frame-every 500 --frames " + sh_quoted(frames), d);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(names_in(frames), (std::vector<std::string>{"frame_000000.png", "frame_000001.png", "frame_000002.png",
                                                          "notes.txt"}));
    // No output makes the folders it lies in: a missing one is refused for each, at once.
    for (const char* option : {"--trace", "--audio-out", "--record", "--frames"}) {
        const std::string path = (d / "missing" / "out.mkv").string();
        r = run(chapter("chapter1") + " --headless " + option + " " + sh_quoted(path), d);
        EXPECT_EQ(r.code, 1) << option << ": " << r.err;
        EXPECT_NE(r.err.find("there is no folder " + (d / "missing").string()), std::string::npos) << option << ": " << r.err;
        EXPECT_FALSE(fs::exists(d / "missing")) << option;
    }
}

TEST(OutputPlaces, AnOutputFolderRemovedDuringARecordingIsNamed) {
    TempDir dir("places_gone");
    const fs::path out = dir.path / "out";
    fs::create_directories(out);
    Child child(chapter("chapter3") + " --start closing --record " + sh_quoted(out / "v.mkv"), dir.path);
    for (int i = 0; i < 10000 && fs::is_empty(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Past the length pass, while the frames go to the encoder.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    fs::remove_all(out);
    EXPECT_EQ(child.wait(), 1) << e2e::slurp(child.err);
    EXPECT_NE(e2e::slurp(child.err).find("was its folder removed during the run?"), std::string::npos) << e2e::slurp(child.err);
}

}  // namespace
