// Turns a parsed score into a module: synthesised samples, numbered patterns, the song.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/formats/mod_file.h"
#include "tools/music/score.h"

namespace tools {

// Patterns are numbered in the order the song first plays them; patterns the song never
// plays are left out. The restart byte is ProTracker's 127, so the song repeats from its
// start. False with a reason naming the instrument or pattern at fault.
bool compose_module(const Score& score, ModFile& mod, std::string& why);

}  // namespace tools

namespace tools {

// Score text to the bytes of its module: parse, compose, write.
bool build_module(std::string_view score_text, std::vector<std::uint8_t>& file, std::string& why);

}  // namespace tools
