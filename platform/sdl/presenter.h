// The window and what it shows: a snapshot scaled to the window at 4:3, on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/render.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

struct PresenterOptions {
    std::string title;
    int window_scale = 3;
    bool fullscreen = false;
    Aspect aspect = Aspect::FourThree;
    bool integer_scale = false;
    bool vsync = true;  // off for measurements, which time the work and not the wait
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

class Presenter {
public:
    Presenter() = default;
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // SDL video must be up. False, with SDL's reason, when no window or renderer can be made.
    bool open(const PresenterOptions& options, std::string& error);
    void close();

    // Renders the snapshot into the window's back buffer; show() puts it on screen.
    void draw(const Snapshot& snapshot, bool blink_phase);
    void show();
    void toggle_fullscreen();

    bool vsync() const { return vsync_; }
    // The host display's refresh, or 0 when it does not say.
    int refresh_hz() const;
    std::string renderer_name() const;
    // The back buffer as drawn, before show() (tests and measurements).
    bool read_back(RgbImage& out);

private:
    bool ensure_source(int width, int height);
    bool ensure_upscaled(int width, int height);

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
    RgbImage image_;
};

}  // namespace platform
