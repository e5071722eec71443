// What the command line asks of a run: its outputs, its pace, its window.
#pragma once

#include <cstdint>
#include <string>

#include "machine/sound_card.h"

namespace host {

enum class Aspect : std::uint8_t { FourThree, Square };

// The outputs among these (a path each) are listed in host/outputs.h, which the command line,
// the clash check and the passes without outputs read.
struct RunOptions {
    bool headless = false;
    std::string data_dir;          // empty: the current directory
    std::string trace_path;        // empty: no trace
    std::string frames_dir;        // headless: PNG frames go here
    double frame_every_ms = 0.0;   // 0: the display's own 70.086 Hz
    std::string audio_out;         // headless: WAV of the music
    double speed = 1.0;            // scales the machine profile
    double audio_latency_ms = 0.0; // real time: the sound output's delay beyond its buffer
    double time_limit_s = 0.0;     // headless: virtual seconds before a run is given up; 0: none
    std::string record_path;       // headless: the run as a video file (.mp4, .webm, .mkv)
    int record_width = 1600;       // its frame: 320x200 at 5 by 6 per pixel, 4:3
    int record_height = 1200;
    std::uint64_t record_length_ps = 0;  // the run's length as a first pass found it; 0: unknown
    bool length_pass = false;      // this process is that pass: it prints the length and ends
    machine::SoundCard sound_card = machine::SoundCard::Gus;  // the card the kit finds
    // window comforts
    bool fullscreen = false;
    Aspect aspect = Aspect::FourThree;
    bool integer_scale = false;
    int window_scale = 3;          // initial window: 320*scale wide
    std::string title;             // the window's title: the program's name
    bool loop = false;             // plays again from the start after the end
};

}  // namespace host
