// The drops' and the stars' generator: a 32-bit linear congruence folded into two words.
#include "runtime/random.h"

namespace runtime {

RandomState drops_random{};
RandomState star_random{};

namespace {
constexpr std::uint32_t Multiplier = 0x41FBF0E7;
constexpr std::uint32_t Addend = 0x17B99;
constexpr std::uint16_t ResultMask = 8191;
constexpr std::uint16_t ResultBias = 4096;
}  // namespace

std::uint16_t next_random(RandomState& state) {
    std::uint32_t m = (static_cast<std::uint32_t>(state.low >> 1) << 16) | state.high;
    std::uint32_t t = m * Multiplier + Addend;
    state.low = static_cast<std::uint16_t>(t);
    state.high = static_cast<std::uint16_t>(t >> 15);
    return static_cast<std::uint16_t>((state.high & ResultMask) - ResultBias);
}

}  // namespace runtime
