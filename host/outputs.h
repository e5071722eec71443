// The files a run writes, each named once: the command line, the refusal of outputs that
// clash and the passes that run without outputs all take them from here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/options.h"

namespace host {

enum class OutputKind : std::uint8_t {
    File,    // one file at the path given
    Frames,  // a folder of frame_NNNNNN.png, one file a frame
};

// Where an output can be made.
enum class OutputRun : std::uint8_t {
    Any,           // in a window too
    NeedsHeadless, // asked for with a window, a usage error
    MakesHeadless, // asking for it makes the run headless
};

struct Output {
    const char* option;  // its option on the command line
    std::string RunOptions::* path;
    OutputKind kind;
    OutputRun run;
    const char* help;
};

// In the order --help lists them.
inline constexpr std::array Outputs{
    Output{"--trace", &RunOptions::trace_path, OutputKind::File, OutputRun::Any,
           "write each operation as a JSON line to this file"},
    Output{"--frames", &RunOptions::frames_dir, OutputKind::Frames, OutputRun::NeedsHeadless,
           "headless: write the display as PNG here"},
    Output{"--audio-out", &RunOptions::audio_out, OutputKind::File, OutputRun::NeedsHeadless,
           "headless: write the music to this WAV file"},
    Output{"--record", &RunOptions::record_path, OutputKind::File, OutputRun::MakesHeadless,
           "render headless to this video file: .mp4 (H.264, AAC), .webm (VP9, Opus) or .mkv (lossless)"},
};

// The name of standard output as a path: --audio-out - writes the WAV there.
extern const char* const StandardOutput;

// The same run with none of its outputs, and not the length pass either, which prints.
void clear_outputs(RunOptions& options);

// The usage error of outputs asked for with a window: "--frames and --audio-out need --headless".
std::string needs_headless_message();

// Whether an output is one of the run's inputs (the data set) or at the place of another
// output: the first such is named on standard error, after program.
bool outputs_clash(const char* program, const RunOptions& options);

// Every output is written into a folder that is there already: a --frames folder is made, the
// folders it lies in are not. Whether one is missing, the first so named on standard error.
bool output_folder_missing(const char* program, const RunOptions& options);

// Removes from every output's folder the temporaries that runs killed outright left there,
// whatever output they were for (host/offline/output_file.h says which files those are).
void remove_stale_temporaries_of(const RunOptions& options);

}  // namespace host
