// Screenshots of the display in its own colours, named by program and virtual time.
#include "host/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/png.h"
#include "machine/clock.h"
#include "os/files.h"

namespace host {

using namespace machine;

std::string screenshot_name(const std::string& program, std::uint64_t time_ps) {
    char ms[32];
    // The division drops the fraction, so shots within the same millisecond get the same name;
    // nine padded digits keep text order equal to time order up to 999999999 ms.
    std::snprintf(ms, sizeof ms, "%09llums", static_cast<unsigned long long>(time_ps / PicosPerMilli));
    return program + "-" + ms + ".png";
}

std::string save_screenshot(const Snapshot& snapshot, BlinkPhase blink, const std::string& program,
                            const std::string& folder, std::string& why) {
    RgbImage image;
    render_snapshot(snapshot, blink, image);
    std::vector<std::uint8_t> png;
    if (!encode_png_fast(image.width, image.height, image.pixels.data(), png)) {
        why = "the picture could not be encoded";
        return {};
    }
    // An empty folder means the current directory, since a bare "/" in front would point at the
    // root.
    const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + screenshot_name(program, snapshot.time_ps);
    std::FILE* file = os::open_file(path, "wb");
    if (file == nullptr) {
        why = std::strerror(errno);
        return {};
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Closed even after a short write, and checked too: buffered bytes may reach the disk only
    // here, so a full disk can first show up now.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        why = "the file could not be written whole";
        // Removed only after the close, as some systems refuse to delete an open file.
        os::remove_file(path);
        return {};
    }
    return path;
}

}  // namespace host
