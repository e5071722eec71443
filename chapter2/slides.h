// Pictures that slide or roll down from the top of the Screen, pass by pass.
#pragma once

namespace chapter2 {

constexpr int OverlaySlidePasses = 120;
constexpr int ScrollOutPasses = 150;
constexpr int WindowSlidePasses = 133;
constexpr int RollInPasses = 35;

// The WorkBuffer's picture slides down over the Screen, colour 0 see-through, then the top
// 150 rows scroll away upward; leaves the slid image in the WorkBuffer with row 149 cleared.
void run_overlay_slide();
// A 220-pixel window at the top fills with a growing block of WorkBuffer rows.
void slide_window_down();
// Reads "lab.pic" and rolls it onto the Screen from the top, 6 rows further each pass.
void roll_in_picture();

// The single passes, n counted from 1, as the scenes run them.
void overlay_slide_pass(int n);
void scroll_out_pass(int n);
void window_slide_pass(int n);
void roll_in_pass(int k);

}  // namespace chapter2
