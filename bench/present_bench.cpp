// present_bench: the cost of presenting one frame, snapshot to screen, and of a still picture.
#include <cstdio>
#include <string>

#include "bench/present_cost.h"

// The first argument is the frame count and the second the window scale, 600 and 3 when left out.
// A mode that cannot be measured ends the program with 1, before the still picture is tried.
int main(int argc, char** argv) {
    int frames = argc > 1 ? std::stoi(argv[1]) : 600;
    int scale = argc > 2 ? std::stoi(argv[2]) : 3;
    for (auto [mode, name] : {std::pair{machine::VideoMode::Graphics, "graphics"}, std::pair{machine::VideoMode::Text, "text"}}) {
        host::PresentCost cost;
        std::string why;
        if (!host::measure_present_cost(mode, frames, scale, cost, why)) {
            std::fprintf(stderr, "present_bench: %s\n", why.c_str());
            return 1;
        }
        // Graphics keeps the bare key and text gets its own, so the two result lines never share a
        // name.
        const char* suffix = mode == machine::VideoMode::Graphics ? "" : "_text";
        std::printf("present_frame_median%s: %.3f ms (%s, %dx%d, p90 %.3f ms, render %.3f ms, %s)\n", suffix,
                    cost.median_us / 1000.0, name, cost.output_width, cost.output_height, cost.p90_us / 1000.0,
                    cost.render_median_us / 1000.0, cost.renderer.c_str());
    }
    host::StillPictureCost still;
    // A failed still run only leaves its line out; the exit code stays 0.
    if (host::measure_still_picture_cpu(5.0, still) == 0)
        std::printf("still_picture_cpu: %.2f %% of one core\n", 100.0 * still.cpu_share());
    return 0;
}
