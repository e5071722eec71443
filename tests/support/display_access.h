// Test support: graphics memory written directly, without charging the clock.
#pragma once

#include <array>
#include <cstdint>

#include "machine/display_change.h"
#include "machine/vram.h"

namespace test_support {

// For a test's starting picture; it leaves the published flag alone, so a test of
// publishing says itself whether the change is to be seen. It counts as a change of display
// memory for the trace, which would otherwise show the picture from before.
inline std::array<std::uint8_t, machine::WindowBytes>& window_for_tests() {
    ++machine::detail::screen_changes;
    return machine::detail::window;
}

}  // namespace test_support
