// A raw picture or text screen cut short: named on standard error, and the chapter plays on.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "run.h"

namespace {

namespace fs = std::filesystem;
using e2e::run;
using e2e::TempDir;

const fs::path Data = DEMO_DATA_DIR;

// How often `part` occurs in `text`.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Cut {
    const char* program;
    const char* file;
    const char* kind;   // how standard error names it
    std::size_t reads;  // the bytes its scene reads from it
};

// Each raw file of the data set, with the program that shows it. A scene reads what it shows:
// the mouth's two frames are the first 50 rows of its picture, the drops' picture carries its
// palette after it, the strip is 256 bytes and then 67 rows.
constexpr Cut Cuts[] = {
    {"chapter1", "an1.pic", "picture", 64000},        {"chapter1", "skoda1.pic", "picture", 64771},
    {"chapter2", "kez.pic", "picture", 64000},        {"chapter2", "lab.pic", "picture", 64000},
    {"chapter2", "sinist2.pic", "picture", 64000},    {"chapter2", "mad.pic", "picture", 21696},
    {"chapter3", "mouth.pic", "picture", 16000},      {"chapter3", "boot.txp", "text screen", 4000},
    {"chapter3", "mem.txp", "text screen", 4000},     {"chapter3", "infonc.txp", "text screen", 4000},
};

// The run with `file` cut to `size` bytes: its exit code, standard error and trace.
e2e::Result play_cut(const Cut& cut, std::size_t size, const TempDir& dir, std::string& trace) {
    const fs::path data = dir.path / ("data_" + std::string(cut.file) + "_" + std::to_string(size));
    fs::create_directories(data);
    for (const auto& entry : fs::directory_iterator(Data))
        if (entry.path().filename() != cut.file) fs::create_symlink(entry.path(), data / entry.path().filename());
    std::ofstream(data / cut.file, std::ios::binary) << e2e::slurp(Data / cut.file).substr(0, size);
    // Beside the data folder, not in it: the whole data folder is the run's input.
    const fs::path trace_path = dir.path / ("trace_" + std::string(cut.file) + "_" + std::to_string(size) + ".jsonl");
    auto r = run(e2e::bin(cut.program) + " --headless --data " + data.string() + " --trace " + trace_path.string(), dir.path);
    trace = e2e::slurp(trace_path);
    return r;
}

TEST(CutData, ARawFileCutShortIsNamedWithWhatItGaveAndTheChapterPlaysOn) {
    TempDir dir("cut_data");
    for (const Cut& cut : Cuts) {
        ASSERT_EQ(fs::file_size(Data / cut.file) >= cut.reads, true) << cut.file;
        const std::string named = std::string(cut.kind) + " " + cut.file + ": ";
        const std::string what = cut.kind[0] == 'p' ? "picture" : "screen";
        const std::string of =
            ", shorter than the " + std::to_string(cut.reads) + " the scene reads; the rest of the " + what + " will be missing or wrong";
        struct Size {
            std::size_t bytes;
            std::string said;
        };
        for (const Size& s : {Size{0, named + "it is empty; the " + what + " will be missing or wrong"}, Size{1, named + "1 byte" + of},
                              Size{cut.reads / 2, named + std::to_string(cut.reads / 2) + " bytes" + of},
                              Size{cut.reads - 1, named + std::to_string(cut.reads - 1) + " bytes" + of}}) {
            SCOPED_TRACE(std::string(cut.file) + " at " + std::to_string(s.bytes) + " bytes");
            std::string trace;
            const auto r = play_cut(cut, s.bytes, dir, trace);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(count(r.err, named), 1u) << r.err;
            EXPECT_NE(r.err.find(s.said + "\n"), std::string::npos) << r.err;
            const auto lines = e2e::lines(trace);
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back().find("\"op\":\"exit\""), std::string::npos) << lines.back();
            EXPECT_NE(lines.back().find("\"code\":0}"), std::string::npos) << lines.back();
        }
    }
}

TEST(CutData, AFileThatHoldsWhatItsSceneReadsSaysNothing) {
    TempDir dir("cut_data_whole");
    for (const char* program : {"chapter1", "chapter2", "chapter3"}) {
        auto r = run(e2e::bin(program) + " --headless --data " + Data.string(), dir.path);
        EXPECT_EQ(r.code, 0) << program << ": " << r.err;
        EXPECT_EQ(r.err.find("picture "), std::string::npos) << program << ": " << r.err;
        EXPECT_EQ(r.err.find("text screen "), std::string::npos) << program << ": " << r.err;
    }
    // The mouth's frames are the first 50 rows of its picture: half of it still holds them.
    std::string trace;
    const Cut mouth = *std::find_if(std::begin(Cuts), std::end(Cuts), [](const Cut& c) { return std::string(c.file) == "mouth.pic"; });
    const auto r = play_cut(mouth, 32000, dir, trace);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("mouth.pic"), std::string::npos) << r.err;
}

}  // namespace
