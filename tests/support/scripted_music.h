// Test support: a back end whose music position is a function of virtual time.
#pragma once

#include <cstdint>
#include <functional>

namespace test_support {

// Installs a back end with no output whose music position is position(now_ps), as if a
// module were playing from the start. A key wait lasts one second of virtual time.
void set_scripted_music(std::function<std::uint16_t(std::uint64_t now_ps)> position);
// Back to no back end and no music; clock, display, files as they were.
void clear_scripted_music();

}  // namespace test_support
