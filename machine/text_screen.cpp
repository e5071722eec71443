// The text screen: text memory and the hardware cursor.
#include "machine/text_screen.h"

#include <algorithm>

#include "machine/display_change.h"
#include "machine/video_mode.h"

namespace machine {

std::uint8_t text_peek(std::uint16_t offset) {
    charge(detail::costs.text_byte);
    return offset < TextBytes ? detail::text[offset] : 0;
}

void text_poke(std::uint16_t offset, std::uint8_t value) {
    charge(detail::costs.text_byte);
    if (offset >= TextBytes || detail::text[offset] == value) return;
    detail::text[offset] = value;
    mark_text_changed();
}

void set_cursor(Cursor cursor) {
    // The explicit type narrows the 32-bit limit to match the field; row 30 becomes 24.
    detail::cursor.row = std::min<std::uint8_t>(cursor.row, TextRows - 1);
    detail::cursor.column = std::min<std::uint8_t>(cursor.column, TextColumns - 1);
    mark_display_changed();
}

}  // namespace machine
