// The window and what it shows: snapshot, 32-bit pixels, then the GPU or the window surface.
#include "host/sdl/presenter.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "host/options.h"
#include "host/sdl/server_scaler.h"

namespace host {

using namespace machine;

namespace {

// 4:3 of the monitor the original ran on: every picture fills a screen this shape.
constexpr int AspectWidth = 4;
constexpr int AspectHeight = 3;
// An upscale past this many times the source costs memory and shows nothing more.
constexpr int MaxUpscale = 8;
constexpr std::uint32_t TexturePixelFormat = SDL_PIXELFORMAT_RGB888;  // 0x00RRGGBB, as RgbImage
constexpr int BytesPerPixel = 4;
constexpr const char* SurfaceName = "surface";
constexpr const char* ServerName = "xrender";

// Mesa's llvmpipe, softpipe and swrast, Google's SwiftShader, Microsoft's GDI fallback and
// WARP, Apple's software renderer: each draws on the CPU, with many threads, and spends more
// on scaling one frame than the whole demo spends on everything else.
constexpr std::array<std::string_view, 7> SoftwareGlNames = {"llvmpipe",    "softpipe",    "Software",
                                                             "swrast",      "SwiftShader", "GDI Generic",
                                                             "Basic Render Driver"};

SDL_Renderer* make_renderer(SDL_Window* window, bool vsync) {
    const Uint32 vsync_flag = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    for (Uint32 flags : {SDL_RENDERER_ACCELERATED | vsync_flag, static_cast<Uint32>(SDL_RENDERER_ACCELERATED),
                         static_cast<Uint32>(SDL_RENDERER_SOFTWARE)}) {
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags)) return renderer;
    }
    return nullptr;
}

// SDL's own software renderer, or OpenGL that Mesa runs on the CPU. The renderer's GL
// context is current on this thread right after SDL_CreateRenderer, so its strings can be read.
bool renders_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (std::string_view(info.name).rfind("opengl", 0) != 0 || SDL_GL_GetCurrentContext() == nullptr) return false;
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr) return false;
    const GLubyte* name = get_string(GL_RENDERER);
    return name != nullptr && is_software_gl(reinterpret_cast<const char*>(name));
}

}  // namespace

PresentPath present_path_from_environment(const char* value) {
    if (value == nullptr) return PresentPath::Automatic;
    const std::string_view v(value);
    if (v == "gpu") return PresentPath::Gpu;
    if (v == "surface") return PresentPath::Surface;
    if (v == ServerName) return PresentPath::Server;
    return PresentPath::Automatic;
}

bool is_software_gl(std::string_view gl_renderer) {
    return std::any_of(SoftwareGlNames.begin(), SoftwareGlNames.end(),
                       [&](std::string_view name) { return gl_renderer.find(name) != std::string_view::npos; });
}

PresenterOptions presenter_options(const RunOptions& options, const std::string& title) {
    PresenterOptions p;
    p.title = title;
    p.window_scale = std::max(1, options.window_scale);
    p.fullscreen = options.fullscreen;
    p.aspect = options.aspect;
    p.integer_scale = options.integer_scale;
    return p;
}

Placement place_picture(int source_width, int source_height, int output_width, int output_height,
                        Aspect aspect, bool integer_scale) {
    // The shape the picture has on screen: 4:3, or one output pixel per source pixel.
    const int shown_width = source_width;
    const int shown_height = aspect == Aspect::FourThree ? source_width * AspectHeight / AspectWidth : source_height;
    Placement p;
    const int whole = std::min(output_width / shown_width, output_height / shown_height);
    if (integer_scale && whole >= 1) {
        p.width = shown_width * whole;
        p.height = shown_height * whole;
    } else {
        const double scale = std::min(static_cast<double>(output_width) / shown_width,
                                      static_cast<double>(output_height) / shown_height);
        p.width = std::clamp(static_cast<int>(std::lround(shown_width * scale)), 1, std::max(1, output_width));
        p.height = std::clamp(static_cast<int>(std::lround(shown_height * scale)), 1, std::max(1, output_height));
    }
    p.x = (output_width - p.width) / 2;
    p.y = (output_height - p.height) / 2;
    return p;
}

namespace {

// The overlay's text: the teletype's 8x8 glyphs, each pixel `scale` wide and high, light on a
// dark box, so that it reads over any picture and drawing it again changes nothing.
constexpr std::uint32_t OverlayInk = 0xE8E8E8;
constexpr std::uint32_t OverlayPaper = 0x202020;
constexpr int GlyphSize = 8;

RgbImage overlay_picture(const std::vector<std::string>& lines, int scale) {
    std::size_t columns = 0;
    for (const std::string& line : lines) columns = std::max(columns, line.size());
    RgbImage out;
    if (lines.empty()) return out;
    const int margin = GlyphSize / 2;
    out.width = (static_cast<int>(columns) * GlyphSize + 2 * margin) * scale;
    out.height = (static_cast<int>(lines.size()) * (GlyphSize + 2) + 2 * margin) * scale;
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), OverlayPaper);
    for (std::size_t row = 0; row < lines.size(); ++row)
        for (std::size_t column = 0; column < lines[row].size(); ++column) {
            const std::uint8_t* glyph = teletype_glyph(static_cast<std::uint8_t>(lines[row][column]));
            const int left = (margin + static_cast<int>(column) * GlyphSize) * scale;
            const int top = (margin + static_cast<int>(row) * (GlyphSize + 2)) * scale;
            for (int y = 0; y < GlyphSize * scale; ++y)
                for (int x = 0; x < GlyphSize * scale; ++x)
                    if (glyph[y / scale] & (0x80 >> (x / scale)))
                        out.pixels[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(out.width) +
                                   static_cast<std::size_t>(left + x)] = OverlayInk;
        }
    return out;
}

// The overlay's place: the window's top-left corner, a little way in.
constexpr int OverlayInset = 8;

}  // namespace

void Presenter::set_overlay(const std::vector<std::string>& lines) {
    int width = 0;
    int height = 0;
    if (window_) SDL_GetWindowSizeInPixels(window_, &width, &height);
    // Twice the teletype's size from a window of 800 rows on, as the picture's own pixels grow.
    const int scale = std::max(1, height / 400);
    if (lines == overlay_lines_ && scale == overlay_scale_) return;
    // Taken off, the picture under it is painted again whole.
    if (lines.empty()) expose_pending_ = true;
    overlay_lines_ = lines;
    overlay_scale_ = scale;
    overlay_ = overlay_picture(lines, scale);
}

void Presenter::draw_overlay_on_surface(SDL_Surface* surface) {
    if (overlay_.pixels.empty()) return;
    const int width = std::min(overlay_.width, surface->w - OverlayInset);
    const int height = std::min(overlay_.height, surface->h - OverlayInset);
    if (width <= 0 || height <= 0) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    auto* at = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(OverlayInset) * surface->pitch +
               OverlayInset * surface->format->BytesPerPixel;
    SDL_ConvertPixels(width, height, TexturePixelFormat, overlay_.pixels.data(), overlay_.width * BytesPerPixel,
                      surface->format->format, at, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // Shown whole with the rest of the window.
    borders_drawn_ = true;
}

int window_scale_that_fits(int asked, int usable_width, int usable_height) {
    int scale = std::max(1, asked);
    const auto fits = [&](int n) {
        const int width = static_cast<int>(ScreenWidth) * n;
        return width <= usable_width && width * AspectHeight / AspectWidth <= usable_height;
    };
    while (scale > 1 && !fits(scale)) --scale;
    return scale;
}

Presenter::Presenter() = default;
Presenter::~Presenter() { close(); }

bool Presenter::open(const PresenterOptions& options, std::string& error) {
    options_ = options;
    const PresentPath path = options.path != PresentPath::Automatic
                                 ? options.path
                                 : present_path_from_environment(SDL_getenv("DEMO_PRESENT"));
    // The window surface in SDL's own pixels, not a GL texture behind it: SDL decides once,
    // at the first surface it is asked for (its software renderer asks too), so before any.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    // A window larger than the screen would open partly off it, its title bar out of reach.
    int scale = std::max(1, options.window_scale);
    window_note_.clear();
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = window_scale_that_fits(scale, usable.w, usable.h);
        if (scale != options.window_scale)
            window_note_ = "--scale " + std::to_string(options.window_scale) + " is larger than the screen (" +
                           std::to_string(usable.w) + "x" + std::to_string(usable.h) + " usable): the window opens at --scale " +
                           std::to_string(scale) + ", " + std::to_string(static_cast<int>(ScreenWidth) * scale) + "x" +
                           std::to_string(static_cast<int>(ScreenWidth) * scale * AspectHeight / AspectWidth);
    }
    const int width = static_cast<int>(ScreenWidth) * scale;
    const int height = width * AspectHeight / AspectWidth;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
    bool use_server = path == PresentPath::Server;
    bool use_surface = path == PresentPath::Surface;
    if (path == PresentPath::Automatic && !x_server_may_have_gpu(window_)) use_server = true;
    if (path == PresentPath::Gpu || (path == PresentPath::Automatic && !use_server)) {
        if (!open_renderer(error)) {
            if (path == PresentPath::Gpu) {
                close();
                return false;
            }
            use_server = true;  // no renderer at all: the X server or the surface still shows the demo
        } else if (path == PresentPath::Automatic && renders_in_software(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            use_server = true;
        }
    }
    if (use_server && !open_server(error)) {
        if (path == PresentPath::Server) {
            close();
            return false;
        }
        use_surface = true;
    }
    if (use_surface && !open_surface(error)) {
        close();
        return false;
    }
    if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    return true;
}

bool Presenter::open_renderer(std::string& error) {
    renderer_ = make_renderer(window_, options_.vsync);
    if (renderer_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    render_targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    max_texture_width_ = info.max_texture_width;
    max_texture_height_ = info.max_texture_height;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

bool Presenter::open_surface(std::string& error) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
        error = SDL_GetError();
        return false;
    }
    // Presents are paced by the caller's timer: the surface has no vsync to wait on.
    vsync_ = false;
    surface_path_ = true;
    expose_pending_ = true;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window_);
    return true;
}

bool Presenter::open_server(std::string& error) {
    auto server = std::make_unique<ServerScaler>();
    if (!server->open(window_, error)) return false;
    server_ = std::move(server);
    vsync_ = false;  // paced by the caller's timer, as the surface
    expose_pending_ = true;
    return true;
}

void Presenter::leave_to_the_process_end() {
    server_.reset();
    upscaled_ = nullptr;
    source_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

void Presenter::close() {
    server_.reset();  // its pictures are on the window: gone before it
    if (overlay_texture_) SDL_DestroyTexture(overlay_texture_);
    overlay_texture_ = nullptr;
    if (upscaled_) SDL_DestroyTexture(upscaled_);
    if (source_) SDL_DestroyTexture(source_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    upscaled_ = nullptr;
    source_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    source_width_ = source_height_ = upscaled_width_ = upscaled_height_ = 0;
    surface_path_ = false;
    expose_pending_ = true;
    borders_drawn_ = false;
    placement_ = Placement{};
    scaler_ = SurfaceScaler{};
}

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

void Presenter::draw(const Snapshot& snapshot, BlinkPhase blink) {
    if (window_ == nullptr) return;
    if (server_) {
        draw_server(snapshot, blink);
        return;
    }
    if (renderer_ == nullptr && !surface_path_) return;
    if (surface_path_) {
        draw_surface(snapshot, blink);
        return;
    }
    render_snapshot(snapshot, blink, image_);
    draw_gpu();
}

void Presenter::draw_surface(const Snapshot& snapshot, BlinkPhase blink) {
    // SDL makes a new surface after a resize; asking each frame is how we learn of it.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    int width = 0;
    int height = 0;
    shown_size(width, height);
    // The surface is as large as SDL takes the window to be; only the part the window shows counts.
    width = std::min(width, surface->w);
    height = std::min(height, surface->h);
    if (snapshot.mode == VideoMode::Graphics) {
        // Mode 13h goes from display memory through its colours straight to the window.
        placement_ = place_picture(static_cast<int>(ScreenWidth), static_cast<int>(ScreenHeight), width, height,
                                   options_.aspect, options_.integer_scale);
        borders_drawn_ = scaler_.draw_indexed(snapshot.screen.data(), static_cast<int>(ScreenWidth),
                                              static_cast<int>(ScreenHeight), graphics_colours(snapshot), placement_,
                                              surface, expose_pending_);
    } else {
        render_snapshot(snapshot, blink, image_);
        placement_ = place_picture(image_.width, image_.height, width, height, options_.aspect,
                                   options_.integer_scale);
        borders_drawn_ = scaler_.draw(image_, placement_, surface, expose_pending_);
    }
    expose_pending_ = false;
    draw_overlay_on_surface(surface);
}

void Presenter::shown_size(int& width, int& height) {
    // SDL takes a window it has made full screen to be the desktop's size; with no window
    // manager to do it, the X server leaves the window as it was, and a picture laid out for
    // SDL's size would show only its top-left part. The server's size, asked again whenever
    // the window may have changed, is the one the picture is laid out for.
    if (expose_pending_ || shown_width_ <= 0) {
        SDL_GetWindowSizeInPixels(window_, &shown_width_, &shown_height_);
        int real_width = 0;
        int real_height = 0;
        if (x11_window_size(window_, real_width, real_height)) {
            shown_width_ = real_width;
            shown_height_ = real_height;
        }
    }
    width = shown_width_;
    height = shown_height_;
}

void Presenter::draw_server(const Snapshot& snapshot, BlinkPhase blink) {
    int width = 0;
    int height = 0;
    shown_size(width, height);
    if (snapshot.mode == VideoMode::Graphics) {
        placement_ = place_picture(static_cast<int>(ScreenWidth), static_cast<int>(ScreenHeight), width, height,
                                   options_.aspect, options_.integer_scale);
        server_->draw_indexed(snapshot.screen.data(), static_cast<int>(ScreenWidth), static_cast<int>(ScreenHeight),
                              graphics_colours(snapshot), placement_, expose_pending_);
    } else {
        render_snapshot(snapshot, blink, image_);
        placement_ = place_picture(image_.width, image_.height, width, height, options_.aspect, options_.integer_scale);
        server_->draw(image_, placement_, expose_pending_);
    }
    expose_pending_ = false;
    server_->draw_over(overlay_, OverlayInset, OverlayInset);
}

void Presenter::draw_gpu() {
    if (!ensure_source(image_.width, image_.height)) return;
    SDL_UpdateTexture(source_, nullptr, image_.pixels.data(), image_.width * BytesPerPixel);

    int output_width = 0;
    int output_height = 0;
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
    const Placement p = place_picture(image_.width, image_.height, output_width, output_height,
                                      options_.aspect, options_.integer_scale);
    const SDL_Rect target{p.x, p.y, p.width, p.height};

    // Nearest-neighbour straight to the window when the picture lands on whole pixels;
    // otherwise through a whole-multiple upscale, so rows do not come out of uneven heights.
    const bool whole = p.width % image_.width == 0 && p.height % image_.height == 0;
    int factor = std::max((p.width + image_.width - 1) / image_.width, (p.height + image_.height - 1) / image_.height);
    factor = std::min(factor, MaxUpscale);
    if (max_texture_width_ > 0) factor = std::min(factor, max_texture_width_ / image_.width);
    if (max_texture_height_ > 0) factor = std::min(factor, max_texture_height_ / image_.height);
    const bool through_upscale = !whole && render_targets_ && factor > 1 &&
                                 ensure_upscaled(image_.width * factor, image_.height * factor);
    if (through_upscale) {
        SDL_SetRenderTarget(renderer_, upscaled_);
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, through_upscale ? upscaled_ : source_, nullptr, &target);
    if (overlay_.pixels.empty()) return;
    int texture_width = 0;
    int texture_height = 0;
    if (overlay_texture_) SDL_QueryTexture(overlay_texture_, nullptr, nullptr, &texture_width, &texture_height);
    if (texture_width != overlay_.width || texture_height != overlay_.height) {
        if (overlay_texture_) SDL_DestroyTexture(overlay_texture_);
        overlay_texture_ =
            SDL_CreateTexture(renderer_, TexturePixelFormat, SDL_TEXTUREACCESS_STREAMING, overlay_.width, overlay_.height);
        if (overlay_texture_ == nullptr) return;
    }
    SDL_UpdateTexture(overlay_texture_, nullptr, overlay_.pixels.data(), overlay_.width * BytesPerPixel);
    const SDL_Rect at{OverlayInset, OverlayInset, overlay_.width, overlay_.height};
    SDL_RenderCopy(renderer_, overlay_texture_, nullptr, &at);
}

void Presenter::show() {
    if (server_) {
        server_->show();
        return;
    }
    if (renderer_) {
        SDL_RenderPresent(renderer_);
        return;
    }
    if (!surface_path_ || window_ == nullptr) return;
    // The borders did not change: only the parts of the picture that did go to the X server,
    // and nothing at all when the picture came out the same.
    if (borders_drawn_) {
        SDL_UpdateWindowSurface(window_);
    } else if (!scaler_.changed().empty()) {
        std::vector<SDL_Rect> rects;
        rects.reserve(scaler_.changed().size());
        for (const Placement& c : scaler_.changed()) rects.push_back(SDL_Rect{c.x, c.y, c.width, c.height});
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
    borders_drawn_ = false;
}

void Presenter::toggle_fullscreen() {
    if (window_ == nullptr) return;
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    expose_pending_ = true;
}

int Presenter::refresh_hz() const {
    if (window_ == nullptr) return 0;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

std::string Presenter::renderer_name() const {
    if (server_) return ServerName;
    if (surface_path_) return SurfaceName;
    SDL_RendererInfo info{};
    if (renderer_ == nullptr || SDL_GetRendererInfo(renderer_, &info) != 0) return {};
    return info.name;
}

bool Presenter::read_back(RgbImage& out) {
    if (server_) {
        int width = 0;
        int height = 0;
        shown_size(width, height);
        return server_->read_back(width, height, out);
    }
    if (surface_path_) {
        SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
        if (surface == nullptr) return false;
        out.width = surface->w;
        out.height = surface->h;
        out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
        const bool ok = SDL_ConvertPixels(out.width, out.height, surface->format->format, surface->pixels, surface->pitch,
                                          TexturePixelFormat, out.pixels.data(), out.width * BytesPerPixel) == 0;
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        return ok;
    }
    if (renderer_ == nullptr) return false;
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return SDL_RenderReadPixels(renderer_, nullptr, TexturePixelFormat, out.pixels.data(), width * BytesPerPixel) == 0;
}

}  // namespace host
