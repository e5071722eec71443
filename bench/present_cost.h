// Measurements of the real-time presentation: a frame presented, and a still picture held.
#pragma once

#include <string>

#include "machine/display.h"

namespace host {

struct PresentCost {
    int frames = 0;
    double median_us = 0.0;  // snapshot to screen: render, texture upload, scaled copy, present
    double p90_us = 0.0;
    double render_median_us = 0.0;  // of which snapshot to 32-bit pixels (render_snapshot)
    std::string renderer;
    int output_width = 0;
    int output_height = 0;
};

// Opens a window without vsync and times `frames` presents of a picture that changes
// every frame, in the given mode. False, with the reason, when no window can be made.
bool measure_present_cost(machine::VideoMode mode, int frames, int window_scale, PresentCost& out, std::string& error);

struct StillPictureCost {
    double wall_seconds = 0.0;
    double cpu_seconds = 0.0;  // all threads of the process
    double cpu_share() const { return wall_seconds > 0.0 ? cpu_seconds / wall_seconds : 0.0; }
};

// Runs the real-time back end on a still picture for `seconds` while the demo thread polls
// the music, as a music-timed wait does, and reports the process's CPU time over it.
// Returns the run's exit code (nonzero when no window could be opened).
int measure_still_picture_cpu(double seconds, StillPictureCost& out);

}  // namespace host
