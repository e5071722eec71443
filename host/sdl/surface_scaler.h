// The picture scaled by the program into the window's own pixels, for windows without a GPU or a scaling server.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/sdl/placement.h"
#include "machine/render.h"

struct SDL_Surface;

namespace host {

// Nearest-neighbour along one axis: for each of `output` pixels, the one of `source` pixels
// whose area holds its centre, as a GPU samples with nearest filtering.
std::vector<int> nearest_map(int source, int output);

// A part of the picture, in its own output pixels: rows [top, bottom), columns [left, right).
struct Band {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

// The surface path's drawing: a picture scaled nearest-neighbour into a surface of any
// pixel format, with the maps kept from frame to frame. Only what changed since the last
// picture is drawn again: a star that moves or a mark that flashes costs its own rows, not
// the whole window.
class SurfaceScaler {
public:
    // Draws `image` at `placement` (clipped to the surface). The borders around it are
    // painted black when `borders` is set, or when the surface, its size or the placement
    // changed since the last call; returns whether they were (and the whole picture drawn).
    bool draw(const machine::RgbImage& image, const Placement& placement, SDL_Surface* surface, bool borders);
    // The same for a picture of colour indices (mode 13h as it stands in display memory)
    // and its 256 colours as 0x00RRGGBB: no 32-bit copy of the picture is made, and a frame
    // whose colours stayed is compared a byte a pixel.
    bool draw_indexed(const std::uint8_t* indices, int width, int height, const std::array<std::uint32_t, 256>& colours,
                      const Placement& placement, SDL_Surface* surface, bool borders);
    // The parts of the surface the last draw changed; none when the picture was the same.
    const std::vector<Placement>& changed() const { return changed_; }

private:
    // A picture as the scaler reads it: 32-bit pixels in the surface's format, or indices
    // into a table of such pixels.
    struct Source {
        const void* pixels = nullptr;
        int width = 0;
        int height = 0;
        const std::uint32_t* table = nullptr;  // set for indices
        std::size_t pixel_bytes() const { return table ? 1 : sizeof(std::uint32_t); }
    };
    bool paint(const Source& source, bool all_changed, const Placement& placement, SDL_Surface* surface, bool borders);
    // The bands of the picture whose source pixels differ from the last picture drawn.
    void find_changes(const Source& source);
    // Scales the source into one band of the picture whose top-left pixel is at `top_left`.
    void scale(const Source& source, std::uint8_t* top_left, int pitch, const Band& band) const;

    std::vector<int> columns_;  // source column of each picture column
    std::vector<int> rows_;     // source row of each picture row
    std::vector<std::uint8_t> last_;  // the picture drawn last, as it came
    std::size_t last_pixel_bytes_ = 0;
    std::array<std::uint32_t, 256> table_{};  // the colours of indices, in the surface's format
    std::vector<Band> bands_;   // what this draw paints, in picture pixels
    std::vector<Placement> changed_;
    int source_width_ = 0;
    int source_height_ = 0;
    Placement placement_;
    int surface_width_ = 0;
    int surface_height_ = 0;
    std::uint32_t surface_format_ = 0;
    const void* surface_pixels_ = nullptr;  // new memory after a resize or fullscreen, though of the same size
    std::vector<std::uint32_t> converted_;  // the source in the surface's own format
    std::vector<std::uint32_t> staging_;    // the scaled picture, for formats we do not scale in
    machine::RgbImage expanded_;                     // indices as 32-bit pixels, for those formats
};

}  // namespace host
