// The two flicker scenes: pictures alternating on the beat, and the strip at the bottom.
#pragma once

namespace chapter2 {

// Exchanges the Screen and the WorkBuffer in 4-byte units, from offset 0 up.
void swap_screen_and_buffer();
// Brings up "sinist.rlp", loads "sinist2.pic" behind it and exchanges the two on every change
// of bit 1 of the row until a new pattern begins; ends with "sinist.rlp" on the Screen.
void run_beat_flicker();
// Colours 252 to 254 in the top 120 rows become colour 0.
void erase_high_colours();
// Keeps the Screen in the WorkBuffer and reads "mad.pic" over the bottom 67 rows.
void show_mad_strip();
// 50 exchanges at a fixed pace: the bottom strip flickers and ends shown.
void run_swap_flicker();

}  // namespace chapter2
