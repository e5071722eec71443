// TXP previews through the display's own text renderer.
#include "tools/screens/preview.h"

#include <algorithm>
#include <memory>

namespace tools {

namespace {

// A row below the screen: the renderer never meets the cursor there.
constexpr std::uint8_t HiddenCursorRow = TxpRows;

}  // namespace

machine::RgbImage render_text_screen(const TextScreenImage& image, int cursor_row, int cursor_col) {
    auto snapshot = std::make_unique<machine::Snapshot>();
    snapshot->mode = machine::VideoMode::Text;
    std::copy(image.begin(), image.end(), snapshot->text.begin());
    const bool shown = cursor_row >= 0 && cursor_row < TxpRows && cursor_col >= 0 && cursor_col < TxpColumns;
    snapshot->cursor = shown ? machine::Cursor{static_cast<std::uint8_t>(cursor_row), static_cast<std::uint8_t>(cursor_col)}
                             : machine::Cursor{HiddenCursorRow, 0};
    machine::RgbImage out;
    machine::render_text(*snapshot, true, out);
    return out;
}

machine::RgbImage render_txp(const std::string& txp_path, int cursor_row, int cursor_col) {
    TextScreenImage image;
    std::string why;
    if (!read_txp_file(txp_path, image, why)) return {};
    return render_text_screen(image, cursor_row, cursor_col);
}

}  // namespace tools
