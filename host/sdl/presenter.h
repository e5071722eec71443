// The window and what it shows: a snapshot scaled to the window at 4:3, on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/options.h"
#include "host/sdl/placement.h"
#include "host/sdl/surface_scaler.h"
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

// The largest scale, up to the one asked for, whose window of scale times 320x240 fits in a
// usable area of the screen; at least 1 (a smaller screen still gets the smallest window).
int window_scale_that_fits(int asked, int usable_width, int usable_height);

// Where a picture of source size lands in an output of the given size: aspect-corrected,
// centred, with black bars on the sides left over.
Placement place_picture(int source_width, int source_height, int output_width, int output_height,
                        Aspect aspect, bool integer_scale);

class Presenter {
public:
    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // SDL video must be up. False, with SDL's reason, when no window or renderer can be made.
    bool open(const PresenterOptions& options, std::string& error);
    // After open: why the window is smaller than asked for, when it is ("" when not).
    const std::string& window_note() const { return window_note_; }
    void close();
    // The window, its renderer and its textures are left as they are, for the end of the
    // process to take away: nothing more is drawn, and nothing is closed.
    void leave_to_the_process_end();

    // Renders the snapshot into the window's back buffer; show() puts it on screen.
    void draw(const machine::Snapshot& snapshot, machine::BlinkPhase blink);
    void show();
    void toggle_fullscreen();
    // Lines of text drawn over the scaled picture from the next draw on, at the window's own
    // pixels; none: no overlay.
    void set_overlay(const std::vector<std::string>& lines);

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
    std::string window_note_;
    bool open_renderer(std::string& error);
    bool open_surface(std::string& error);
    bool open_server(std::string& error);
    bool ensure_source(int width, int height);
    bool ensure_upscaled(int width, int height);
    void draw_gpu();
    void draw_surface(const machine::Snapshot& snapshot, machine::BlinkPhase blink);
    void draw_server(const machine::Snapshot& snapshot, machine::BlinkPhase blink);
    void draw_overlay_on_surface(SDL_Surface* surface);
    // The window's size as the screen shows it, in pixels.
    void shown_size(int& width, int& height);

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
    int shown_width_ = 0;         // the window's size as last asked, 0 before the first frame
    int shown_height_ = 0;
    bool borders_drawn_ = false;  // this frame repainted the borders: show it all
    Placement placement_;
    SurfaceScaler scaler_;
    std::unique_ptr<ServerScaler> server_;
    machine::RgbImage image_;
    std::vector<std::string> overlay_lines_;
    machine::RgbImage overlay_;  // empty: none
    int overlay_scale_ = 0;
    SDL_Texture* overlay_texture_ = nullptr;
};

}  // namespace host
