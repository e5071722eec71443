// Modules: the kit's header check, and what it lets through opened and played for a moment.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "machine/module_player.h"

namespace {
constexpr int Rate = 44100;
// A tenth of a second: a few rows at the usual speed, enough to reach the replayer's effects.
constexpr std::size_t Frames = Rate / 10;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const bool accepted = machine::check_mod_header(file).empty();
    std::string why;
    auto player = machine::ModulePlayer::open(file, Rate, why);
    // The player opens only what the check takes.
    if (player && !accepted) std::abort();
    if (!player) return 0;
    std::vector<std::int16_t> out(Frames * 2);
    player->render(out.data(), Frames);
    player->position_at(Frames / 2);
    return 0;
}
