// The window and what it shows: a snapshot scaled to the window at 4:3, on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/options.h"
#include "machine/host.h"
#include "machine/render.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace host {

class ServerScaler;

// How frames reach the screen. The GPU path scales with the graphics card; the server path
// hands the picture at its own size to the X server, which scales it; the surface path scales
// on the CPU into the window's own pixels. Either of the last two is far cheaper than OpenGL
// done in software (Mesa's llvmpipe under a virtual X server, a machine without a GPU driver).
enum class PresentPath : std::uint8_t { Automatic, Gpu, Server, Surface };

// The environment variable DEMO_PRESENT=gpu|xrender|surface forces one path when the options
// leave it Automatic; anything else (or nothing) lets the presenter choose.
PresentPath present_path_from_environment(const char* value);

// True when an OpenGL renderer string (GL_RENDERER) names a rasteriser that runs on the CPU.
bool is_software_gl(std::string_view gl_renderer);

struct PresenterOptions {
    std::string title;
    int window_scale = 3;
    bool fullscreen = false;
    Aspect aspect = Aspect::FourThree;
    bool integer_scale = false;
    bool vsync = true;  // off for measurements, which time the work and not the wait
    PresentPath path = PresentPath::Automatic;
};

PresenterOptions presenter_options(const RunOptions& options, const std::string& title);

// Where a picture of source size lands in an output of the given size: aspect-corrected,
// centred, with black bars on the sides left over.
struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
Placement place_picture(int source_width, int source_height, int output_width, int output_height,
                        Aspect aspect, bool integer_scale);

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

class Presenter {
public:
    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // SDL video must be up. False, with SDL's reason, when no window or renderer can be made.
    bool open(const PresenterOptions& options, std::string& error);
    void close();

    // Renders the snapshot into the window's back buffer; show() puts it on screen.
    void draw(const machine::Snapshot& snapshot, machine::BlinkPhase blink);
    void show();
    void toggle_fullscreen();

    // The window's contents were lost or its size changed: the next show() puts all of it
    // on screen, borders included, not just the picture.
    void window_exposed() { expose_pending_ = true; }

    bool vsync() const { return vsync_; }
    // The host display's refresh, or 0 when it does not say.
    int refresh_hz() const;
    // The SDL renderer's name on the GPU path ("opengl"), "xrender" or "surface".
    std::string renderer_name() const;
    // The back buffer as drawn, before show() (tests and measurements).
    bool read_back(machine::RgbImage& out);
    // For tests that look for the window on screen.
    SDL_Window* window() const { return window_; }

private:
    bool open_renderer(std::string& error);
    bool open_surface(std::string& error);
    bool open_server(std::string& error);
    bool ensure_source(int width, int height);
    bool ensure_upscaled(int width, int height);
    void draw_gpu();
    void draw_surface(const machine::Snapshot& snapshot, machine::BlinkPhase blink);
    void draw_server(const machine::Snapshot& snapshot, machine::BlinkPhase blink);

    PresenterOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;    // the picture at its own size, 320x200 or 720x400
    SDL_Texture* upscaled_ = nullptr;  // the picture at a whole multiple, nearest-neighbour
    int source_width_ = 0;
    int source_height_ = 0;
    int upscaled_width_ = 0;
    int upscaled_height_ = 0;
    int max_texture_width_ = 0;
    int max_texture_height_ = 0;
    bool vsync_ = false;
    bool render_targets_ = false;
    bool surface_path_ = false;
    bool expose_pending_ = true;  // the first frame on the surface path paints the whole window
    bool borders_drawn_ = false;  // this frame repainted the borders: show it all
    Placement placement_;
    SurfaceScaler scaler_;
    std::unique_ptr<ServerScaler> server_;
    machine::RgbImage image_;
};

}  // namespace host
