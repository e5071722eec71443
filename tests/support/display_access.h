// Test support: graphics memory written directly, without charging the clock.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vram.h"

namespace test_support {

// For a test's starting picture; it leaves the published flag alone, so a test of
// publishing says itself whether the change is to be seen.
inline std::array<std::uint8_t, platform::WindowBytes>& window_for_tests() { return platform::detail::window; }

}  // namespace test_support
