// The small deterministic generator behind the drops and the stars.
#pragma once

#include <cstdint>

namespace runtime {

struct RandomState {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
};

// Next value: read signed it lies in -4096..4095.
std::uint16_t next_random(RandomState& state);

extern RandomState drops_random;
extern RandomState star_random;

}  // namespace runtime
