// RLP pictures: the palette block to target_palette, the stream decoded onto the Screen.
#include "runtime/rlp.h"

#include <iostream>

#include "machine/display.h"
#include "machine/dos.h"
#include "machine/trace.h"
#include "runtime/palette.h"

namespace runtime {

// Draws a packed picture in one pass: show_rlp_picture reads the file front to back into
// target_palette and work_buffer, and decode_rlp turns the staged bytes into literal blocks and
// fills written straight to the Screen. The decoder reports nothing itself; it returns a result,
// and report puts the message up and waits for a key. Because pixels go out as they are decoded, a
// broken stream leaves its good part on display.
const char* const FileHandlingMessage = "Error in File Handling...\r\n- Press ANY key to Continue!$";
const char* const CorruptFileMessage = "Packed file is corrupt...\r\n- Press ANY key to Continue!$";

namespace {

constexpr std::uint8_t LongLiteral = 0x00;
constexpr std::uint8_t LongFill = 0x01;
constexpr std::uint8_t ShortLiteral = 0x03;
constexpr std::uint8_t EndCode = 0x04;
constexpr std::uint8_t LastInvalid = 0x10;
constexpr std::uint8_t ShortFillBias = 16;

// The report over the picture, the key press, and the scene goes on. Standard error says
// which picture it was, as the screen does not.
void report(const char* message, const char* name, const char* what) {
    machine::print_string(message);
    std::cerr << "picture " << name << ": " << what << "\n";
    // The '$' only ends the message, so the copy stops there, and carriage returns are dropped to
    // leave plain line ends on standard error.
    for (const char* p = message; *p && *p != '$'; ++p)
        if (*p != '\r') std::cerr << *p;
    std::cerr << "\n";
    machine::wait_key();
}

}  // namespace

RlpDecode decode_rlp(std::span<const std::uint8_t> staged) {
    std::uint32_t read = 0;
    std::uint32_t written = 0;
    const auto size = static_cast<std::uint32_t>(staged.size());
    auto corrupt = [&] { return RlpDecode{RlpResult::Corrupt, written, read}; };
    // Relies on read <= size, as room relies on written <= ScreenBytes: the values are unsigned,
    // so beyond those limits the subtraction would wrap to a huge number. Each branch checks
    // before it advances, which keeps both true.
    auto have = [&](std::uint32_t n) { return size - read >= n; };
    auto room = [&](std::uint32_t n) { return n != 0 && machine::ScreenBytes - written >= n; };

    while (true) {
        if (!have(1)) return corrupt();
        const std::uint8_t code = staged[read];
        if (code == LongLiteral) {
            if (!have(3)) return corrupt();
            // The count is stored low byte first: bytes 0x40 0x01 give 0x0140, or 320 pixels, one
            // full row.
            std::uint32_t count = staged[read + 1] | (staged[read + 2] << 8);
            if (!room(count) || !have(3 + count)) return corrupt();
            machine::write_block(static_cast<std::uint16_t>(written), staged.data() + read + 3, count);
            read += 3 + count;
            written += count;
        } else if (code == LongFill) {
            if (!have(4)) return corrupt();
            std::uint32_t count = staged[read + 2] | (staged[read + 3] << 8);
            if (!room(count)) return corrupt();
            machine::fill(static_cast<std::uint16_t>(written), count, staged[read + 1]);
            read += 4;
            written += count;
        } else if (code == ShortLiteral) {
            if (!have(2)) return corrupt();
            std::uint32_t count = staged[read + 1];
            if (!room(count) || !have(2 + count)) return corrupt();
            machine::write_block(static_cast<std::uint16_t>(written), staged.data() + read + 2, count);
            read += 2 + count;
            written += count;
        } else if (code > LastInvalid) {
            if (!have(2)) return corrupt();
            // The code byte itself carries the length: 17 fills 1 pixel and 255 fills 239.
            std::uint32_t count = code - ShortFillBias;
            if (!room(count)) return corrupt();
            machine::fill(static_cast<std::uint16_t>(written), count, staged[read + 1]);
            read += 2;
            written += count;
        } else if (code == EndCode) {
            read += 1;
            // Only the end code makes a stream Complete, even with fewer than 64000 pixels
            // written; one that runs out before it is Corrupt, even with the Screen full.
            return RlpDecode{RlpResult::Complete, written, read};
        } else {
            // Codes 2 and 5 to 16 end up here.
            return corrupt();
        }
    }
}

void show_rlp_picture(const char* name) {
    auto handle = machine::dos_open(name);
    if (!handle) {
        report(FileHandlingMessage, name, "cannot open it (the scene goes on without it)");
        machine::trace("show_rlp_picture", std::string_view(name));
        return;
    }
    // Read only to move the file position on to the palette block; the values are not used.
    std::uint8_t leading[RlpLeadingBytes];
    machine::dos_read(*handle, leading, RlpLeadingBytes);
    machine::dos_read(*handle, target_palette.data(), PaletteBlockBytes);
    std::uint32_t staged = machine::dos_read(*handle, work_buffer.data(), RlpStagedMax);
    machine::dos_close(*handle);
    if (decode_rlp(std::span(work_buffer.data(), staged)).result == RlpResult::Corrupt)
        report(CorruptFileMessage, name, "its packed picture is cut short or broken");
    machine::trace("show_rlp_picture", std::string_view(name));
}

}  // namespace runtime
