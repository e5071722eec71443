// The run's outputs as one table: a quiet pass clears them all, and every one of them is
// refused at another's place or at an input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/outputs.h"
#include "runtime/data_set.h"

namespace {

namespace fs = std::filesystem;
using host::Output;
using host::OutputKind;
using host::Outputs;
using host::RunOptions;

// A scratch folder with a data set of empty files: the check compares places, not bytes.
struct Scratch {
    fs::path dir;
    fs::path data;
    explicit Scratch(const std::string& name)
        : dir(fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()))), data(dir / "data") {
        fs::remove_all(dir);
        fs::create_directories(data);
        for (std::string_view file : runtime::DataSetFiles) std::ofstream(data / file) << "";
    }
    ~Scratch() { fs::remove_all(dir); }
};

// What outputs_clash says on standard error, and whether it refused.
struct Verdict {
    bool refused;
    std::string said;
};

Verdict check(const RunOptions& options) {
    std::ostringstream err;
    std::streambuf* was = std::cerr.rdbuf(err.rdbuf());
    const bool refused = host::outputs_clash("prog", options);
    std::cerr.rdbuf(was);
    return {refused, err.str()};
}

TEST(Outputs, AQuietPassHasNoneOfThemAndKeepsWhatShapesTheRun) {
    RunOptions options;
    for (const Output& o : Outputs) options.*o.path = std::string("out") + o.option;
    options.length_pass = true;
    options.data_dir = "somewhere";
    options.speed = 2.0;
    options.time_limit_s = 12.0;
    options.sound_card = machine::SoundCard::SoundBlasterPro;
    options.frame_every_ms = 100.0;
    options.title = "prog";
    host::clear_outputs(options);
    for (const Output& o : Outputs) EXPECT_EQ(options.*o.path, "") << o.option;
    EXPECT_FALSE(options.length_pass) << "the length pass prints the length";
    EXPECT_EQ(options.data_dir, "somewhere");
    EXPECT_EQ(options.speed, 2.0);
    EXPECT_EQ(options.time_limit_s, 12.0);
    EXPECT_EQ(options.sound_card, machine::SoundCard::SoundBlasterPro);
    EXPECT_EQ(options.frame_every_ms, 100.0);
    EXPECT_EQ(options.title, "prog");
}

TEST(Outputs, EveryTwoAtOnePlaceAreRefusedTheFilesNamedFirst) {
    Scratch s("outputs_pairs");
    // A folder of frames clashes through a frame already in it.
    const fs::path folder = s.dir / "d";
    const fs::path frame = folder / "frame_000003.png";
    fs::create_directories(folder);
    std::ofstream(frame) << "";
    const auto place = [&](const Output& o) { return (o.kind == OutputKind::Frames ? folder : frame).string(); };
    for (std::size_t a = 0; a < Outputs.size(); ++a)
        for (std::size_t b = 0; b < Outputs.size(); ++b) {
            if (a == b) continue;
            SCOPED_TRACE(std::string(Outputs[a].option) + " and " + Outputs[b].option);
            RunOptions options;
            options.data_dir = s.data.string();
            options.*Outputs[a].path = place(Outputs[a]);
            options.*Outputs[b].path = place(Outputs[b]);
            const Verdict v = check(options);
            EXPECT_TRUE(v.refused);
            // A file named as a frame in the frames' folder is one of its frames, there or not.
            const Output& file = Outputs[Outputs[a].kind == OutputKind::Frames ? b : a];
            if (Outputs[a].kind == OutputKind::Frames || Outputs[b].kind == OutputKind::Frames) {
                EXPECT_EQ(v.said, "prog: " + std::string(file.option) + " " + frame.string() + " is a frame that --frames " +
                                      folder.string() + " writes\n");
                continue;
            }
            // The one named first: in the table's order.
            const Output& first = Outputs[std::min(a, b)];
            const Output& second = Outputs[std::max(a, b)];
            EXPECT_EQ(v.said, "prog: " + std::string(first.option) + " " + frame.string() + " and " + second.option + " " +
                                  frame.string() + " are the same file\n");
        }
    // Apart, they all go ahead, files of other names in the frames' folder too.
    RunOptions apart;
    apart.data_dir = s.data.string();
    for (const Output& o : Outputs) apart.*o.path = (o.kind == OutputKind::Frames ? folder : folder / (o.option + 2)).string();
    const Verdict v = check(apart);
    EXPECT_FALSE(v.refused) << v.said;
    EXPECT_EQ(v.said, "");
}

TEST(Outputs, EveryFileAtADataFileIsRefused) {
    Scratch s("outputs_inputs");
    for (const Output& o : Outputs) {
        if (o.kind != OutputKind::File) continue;
        for (std::string_view file : runtime::DataSetFiles) {
            RunOptions options;
            options.data_dir = s.data.string();
            const std::string at = (s.dir / "." / "data" / file).string();
            options.*o.path = at;
            const Verdict v = check(options);
            EXPECT_TRUE(v.refused) << o.option << " " << at;
            EXPECT_EQ(v.said, "prog: " + std::string(o.option) + " " + at + " is the data file " +
                                  (s.data / file).string() + " the run reads\n");
        }
    }
}

TEST(Outputs, ThoseAWindowCannotMakeAreNamedInOneMessage) {
    EXPECT_EQ(host::needs_headless_message(), "--frames and --audio-out need --headless");
}

}  // namespace
