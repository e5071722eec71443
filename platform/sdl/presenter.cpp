// The window and what it shows: snapshot, 32-bit pixels, streaming texture, scaled copy.
#include "platform/sdl/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// 4:3 of the monitor the original ran on: every picture fills a screen this shape.
constexpr int AspectWidth = 4;
constexpr int AspectHeight = 3;
// An upscale past this many times the source costs memory and shows nothing more.
constexpr int MaxUpscale = 8;
constexpr std::uint32_t TexturePixelFormat = SDL_PIXELFORMAT_RGB888;  // 0x00RRGGBB, as RgbImage
constexpr int BytesPerPixel = 4;

// Tries an accelerated renderer with vsync, then one without, then software. Vsync is therefore a
// wish, and open() asks the renderer what it really got.
SDL_Renderer* make_renderer(SDL_Window* window, bool vsync) {
    const Uint32 vsync_flag = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    for (Uint32 flags : {SDL_RENDERER_ACCELERATED | vsync_flag, static_cast<Uint32>(SDL_RENDERER_ACCELERATED),
                         static_cast<Uint32>(SDL_RENDERER_SOFTWARE)}) {
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags)) return renderer;
    }
    return nullptr;
}

}  // namespace

// A window scale below 1 is raised to 1 so that the window has a size. The vsync field keeps its
// default, on.
PresenterOptions presenter_options(const RunOptions& options, const std::string& title) {
    PresenterOptions p;
    p.title = title;
    p.window_scale = std::max(1, options.window_scale);
    p.fullscreen = options.fullscreen;
    p.aspect = options.aspect;
    p.integer_scale = options.integer_scale;
    return p;
}

// At 4:3 a 320x200 source counts as 320x240. In an output of 1366x768 the free scale is min(4.27,
// 3.2) = 3.2, giving 1024x768 at (171, 0); with integer_scale it is 3, giving 960x720 at (203,
// 24). The source must be at least 2 wide and 1 high, or a division by zero follows.
Placement place_picture(int source_width, int source_height, int output_width, int output_height,
                        Aspect aspect, bool integer_scale) {
    // The shape the picture has on screen: 4:3, or one output pixel per source pixel.
    const int shown_width = source_width;
    const int shown_height = aspect == Aspect::FourThree ? source_width * AspectHeight / AspectWidth : source_height;
    Placement p;
    const int whole = std::min(output_width / shown_width, output_height / shown_height);
    // An output smaller than the picture gives whole = 0; the picture then shrinks by the free
    // scale even when integer scaling is asked for.
    if (integer_scale && whole >= 1) {
        p.width = shown_width * whole;
        p.height = shown_height * whole;
    } else {
        const double scale = std::min(static_cast<double>(output_width) / shown_width,
                                      static_cast<double>(output_height) / shown_height);
        // The inner max keeps the upper bound from falling below 1 for an output of no size, which
        // std::clamp does not allow.
        p.width = std::clamp(static_cast<int>(std::lround(shown_width * scale)), 1, std::max(1, output_width));
        p.height = std::clamp(static_cast<int>(std::lround(shown_height * scale)), 1, std::max(1, output_height));
    }
    p.x = (output_width - p.width) / 2;
    p.y = (output_height - p.height) / 2;
    return p;
}

Presenter::~Presenter() { close(); }

bool Presenter::open(const PresenterOptions& options, std::string& error) {
    options_ = options;
    // The window is 4:3 whatever the aspect option says: 960 wide gives 720 high.
    const int width = static_cast<int>(ScreenWidth) * options.window_scale;
    const int height = width * AspectHeight / AspectWidth;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
    renderer_ = make_renderer(window_, options.vsync);
    if (renderer_ == nullptr) {
        error = SDL_GetError();
        // The error text is taken before this, as the SDL calls in close() could replace it.
        close();
        return false;
    }
    SDL_RendererInfo info{};
    // If this fails, info stays zero: no vsync, no render targets, and texture limits of 0, which
    // draw() takes as unknown.
    SDL_GetRendererInfo(renderer_, &info);
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    render_targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    max_texture_width_ = info.max_texture_width;
    max_texture_height_ = info.max_texture_height;
    if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    // A black frame goes out at once, so the window has defined contents before the first draw().
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

// Textures belong to the renderer and the renderer to the window, so they go in that order.
// Clearing the pointers lets the destructor run after an explicit close() without freeing anything
// twice.
void Presenter::close() {
    if (upscaled_) SDL_DestroyTexture(upscaled_);
    if (source_) SDL_DestroyTexture(source_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    upscaled_ = nullptr;
    source_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    source_width_ = source_height_ = upscaled_width_ = upscaled_height_ = 0;
}

// The texture is kept while the picture size stays the same and made anew when it changes, as
// between 320x200 and 720x400. After a failure source_ is null, so the next call tries again.
bool Presenter::ensure_source(int width, int height) {
    if (source_ && source_width_ == width && source_height_ == height) return true;
    if (source_) SDL_DestroyTexture(source_);
    source_ = SDL_CreateTexture(renderer_, TexturePixelFormat, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (source_ == nullptr) return false;
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    source_width_ = width;
    source_height_ = height;
    return true;
}

bool Presenter::ensure_upscaled(int width, int height) {
    if (upscaled_ && upscaled_width_ == width && upscaled_height_ == height) return true;
    if (upscaled_) SDL_DestroyTexture(upscaled_);
    upscaled_ = SDL_CreateTexture(renderer_, TexturePixelFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    upscaled_width_ = upscaled_height_ = 0;
    if (upscaled_ == nullptr) return false;
    // Blends only at the seams between the whole-multiple pixels, so that every source
    // pixel comes out the same size whatever the window's size.
    SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
    upscaled_width_ = width;
    upscaled_height_ = height;
    return true;
}

// Goes from snapshot to image_, to the source texture, to the back buffer, by way of the upscaled
// texture where needed. Without a renderer or source texture it leaves the back buffer as it was.
void Presenter::draw(const Snapshot& snapshot, bool blink_phase) {
    if (renderer_ == nullptr) return;
    render_snapshot(snapshot, blink_phase, image_);
    if (!ensure_source(image_.width, image_.height)) return;
    SDL_UpdateTexture(source_, nullptr, image_.pixels.data(), image_.width * BytesPerPixel);

    int output_width = 0;
    int output_height = 0;
    // Asked for at each draw, so a resized window is followed. The size is in pixels, which on a
    // high-DPI display can be more than the window's own units.
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
    const Placement p = place_picture(image_.width, image_.height, output_width, output_height,
                                      options_.aspect, options_.integer_scale);
    const SDL_Rect target{p.x, p.y, p.width, p.height};

    // Nearest-neighbour straight to the window when the picture lands on whole pixels;
    // otherwise through a whole-multiple upscale, so rows do not come out of uneven heights.
    const bool whole = p.width % image_.width == 0 && p.height % image_.height == 0;
    // Rounded up, so that the second copy shrinks rather than enlarges. For 320x200 shown at
    // 960x720 the width is a whole 3 but the height is 3.6, so the factor is 4 and the texture
    // 1280x800. At 1600x1200 both are whole, 5 and 6, and no upscale is used.
    int factor = std::max((p.width + image_.width - 1) / image_.width, (p.height + image_.height - 1) / image_.height);
    factor = std::min(factor, MaxUpscale);
    if (max_texture_width_ > 0) factor = std::min(factor, max_texture_width_ / image_.width);
    if (max_texture_height_ > 0) factor = std::min(factor, max_texture_height_ / image_.height);
    // ensure_upscaled comes last so that no texture is made unless it is needed. If it fails, the
    // source is stretched straight to the window.
    const bool through_upscale = !whole && render_targets_ && factor > 1 &&
                                 ensure_upscaled(image_.width * factor, image_.height * factor);
    if (through_upscale) {
        SDL_SetRenderTarget(renderer_, upscaled_);
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        // Back to the window; otherwise the clear and the final copy below would go into the
        // texture.
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    // Blackens the bars around the picture, and replaces the old contents, which SDL does not
    // promise to keep after a present.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, through_upscale ? upscaled_ : source_, nullptr, &target);
}

void Presenter::show() {
    if (renderer_) SDL_RenderPresent(renderer_);
}

void Presenter::toggle_fullscreen() {
    if (window_ == nullptr) return;
    // The desktop fullscreen flag includes this bit, so the test finds either kind of fullscreen.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
}

// Asks about the display the window is on now, so the answer can change when the window is moved.
int Presenter::refresh_hz() const {
    if (window_ == nullptr) return 0;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

std::string Presenter::renderer_name() const {
    SDL_RendererInfo info{};
    if (renderer_ == nullptr || SDL_GetRendererInfo(renderer_, &info) != 0) return {};
    return info.name;
}

// Call it between draw() and show(), since a present leaves the back buffer undefined. The image
// takes the size of the output, bars included, not that of the source picture.
bool Presenter::read_back(RgbImage& out) {
    if (renderer_ == nullptr) return false;
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return SDL_RenderReadPixels(renderer_, nullptr, TexturePixelFormat, out.pixels.data(), width * BytesPerPixel) == 0;
}

}  // namespace platform
