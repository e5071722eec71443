// The text screen: text memory and the hardware cursor.
#include "platform/text_screen.h"

#include <algorithm>

#include "platform/video_mode.h"

namespace platform {

// Reads and writes text memory and places the cursor. Each byte access is charged, even one
// outside the memory, which reads as 0 and writes nothing.
std::uint8_t text_peek(std::uint16_t offset) {
    charge(detail::costs.text_byte);
    return offset < TextBytes ? detail::text[offset] : 0;
}

void text_poke(std::uint16_t offset, std::uint8_t value) {
    charge(detail::costs.text_byte);
    // Writing the value already there leaves display_dirty alone, as nothing visible changed.
    if (offset >= TextBytes || detail::text[offset] == value) return;
    detail::text[offset] = value;
    detail::display_dirty = true;
}

void set_cursor(Cursor cursor) {
    detail::cursor.row = std::min<std::uint8_t>(cursor.row, TextRows - 1);
    detail::cursor.column = std::min<std::uint8_t>(cursor.column, TextColumns - 1);
    detail::display_dirty = true;
}

}  // namespace platform
