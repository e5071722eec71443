// The picture scaled by the program into the window's own pixels, for windows without a GPU or a scaling server.
#include "host/sdl/surface_scaler.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace host {

using namespace machine;

namespace {

// The pixels of RgbImage, 0x00RRGGBB, as SDL names them: a surface in this format is
// scaled into straight, any other converted.
constexpr std::uint32_t TexturePixelFormat = SDL_PIXELFORMAT_RGB888;
constexpr int BytesPerPixel = 4;

}  // namespace

std::vector<int> nearest_map(int source, int output) {
    std::vector<int> map(static_cast<std::size_t>(std::max(0, output)));
    // The centre of output pixel i, (i + 1/2) * source / output, in whole numbers.
    for (int i = 0; i < output; ++i)
        map[static_cast<std::size_t>(i)] = static_cast<int>((2LL * i + 1) * source / (2LL * output));
    return map;
}

void SurfaceScaler::scale(const Source& source, std::uint8_t* top_left, int pitch, const Band& band) const {
    const std::size_t row_bytes = static_cast<std::size_t>(band.right - band.left) * sizeof(std::uint32_t);
    const std::ptrdiff_t left_bytes = static_cast<std::ptrdiff_t>(band.left) * static_cast<std::ptrdiff_t>(sizeof(std::uint32_t));
    const auto width = static_cast<std::size_t>(source.width);
    std::uint8_t* line = top_left + static_cast<std::ptrdiff_t>(band.top) * pitch + left_bytes;
    for (int y = band.top; y < band.bottom; ++y, line += pitch) {
        const auto row = static_cast<std::size_t>(y);
        // A source row shown on several lines is scaled once and copied.
        if (y > band.top && rows_[row] == rows_[row - 1]) {
            std::memcpy(line, line - pitch, row_bytes);
            continue;
        }
        const std::size_t first = static_cast<std::size_t>(rows_[row]) * width;
        auto* out = reinterpret_cast<std::uint32_t*>(line) - band.left;
        if (source.table) {
            const std::uint8_t* in = static_cast<const std::uint8_t*>(source.pixels) + first;
            for (int x = band.left; x < band.right; ++x) out[x] = source.table[in[columns_[static_cast<std::size_t>(x)]]];
        } else {
            const std::uint32_t* in = static_cast<const std::uint32_t*>(source.pixels) + first;
            for (int x = band.left; x < band.right; ++x) out[x] = in[columns_[static_cast<std::size_t>(x)]];
        }
    }
}

namespace {

// The pixels from the first that differs to the last, [from, to); rows known to differ.
template <typename Pixel>
std::pair<std::size_t, std::size_t> differing_span(const void* now_row, const void* was_row, std::size_t width) {
    const auto* now = static_cast<const Pixel*>(now_row);
    const auto* was = static_cast<const Pixel*>(was_row);
    std::size_t from = 0;
    while (now[from] == was[from]) ++from;
    std::size_t to = width;
    while (now[to - 1] == was[to - 1]) --to;
    return {from, to};
}

}  // namespace

void SurfaceScaler::find_changes(const Source& source) {
    // Bands closer than this are painted as one: a few unchanged lines cost less than
    // another request to the display.
    constexpr int JoinGap = 8;
    // Past this many the picture is one band from the first change to the last.
    constexpr std::size_t MaxBands = 16;
    const auto width = static_cast<std::size_t>(source.width);
    const std::size_t row_bytes = width * source.pixel_bytes();
    bands_.clear();
    int changed_row = -1;  // the last source row found changed, and its picture columns
    int left = 0;
    int right = 0;
    for (std::size_t y = 0; y < rows_.size(); ++y) {
        const int r = rows_[y];
        if (r != changed_row) {
            const std::uint8_t* now = static_cast<const std::uint8_t*>(source.pixels) + static_cast<std::size_t>(r) * row_bytes;
            const std::uint8_t* was = last_.data() + static_cast<std::size_t>(r) * row_bytes;
            if (std::memcmp(now, was, row_bytes) == 0) continue;
            const auto [from, to] = source.table ? differing_span<std::uint8_t>(now, was, width)
                                                 : differing_span<std::uint32_t>(now, was, width);
            left = static_cast<int>(std::lower_bound(columns_.begin(), columns_.end(), static_cast<int>(from)) -
                                    columns_.begin());
            right = static_cast<int>(std::lower_bound(columns_.begin(), columns_.end(), static_cast<int>(to)) -
                                     columns_.begin());
            changed_row = r;
        }
        if (left >= right) continue;  // on no column of a picture smaller than its source
        const int line = static_cast<int>(y);
        if (!bands_.empty() && line - bands_.back().bottom <= JoinGap) {
            Band& last = bands_.back();
            last.bottom = line + 1;
            last.left = std::min(last.left, left);
            last.right = std::max(last.right, right);
        } else {
            bands_.push_back(Band{line, line + 1, left, right});
        }
    }
    if (bands_.size() > MaxBands) {
        Band all = bands_.front();
        for (const Band& b : bands_) {
            all.left = std::min(all.left, b.left);
            all.right = std::max(all.right, b.right);
        }
        all.bottom = bands_.back().bottom;
        bands_.assign(1, all);
    }
}

bool SurfaceScaler::draw(const RgbImage& image, const Placement& placement, SDL_Surface* surface, bool borders) {
    if (surface == nullptr || image.width <= 0 || image.height <= 0) {
        changed_.clear();
        return false;
    }
    Source source{image.pixels.data(), image.width, image.height, nullptr};
    const std::uint32_t format = surface->format->format;
    if (format != TexturePixelFormat && surface->format->BytesPerPixel == BytesPerPixel) {
        // Another 32-bit order (BGR, ARGB): the small source is converted, not the scaled picture.
        const int source_pitch = image.width * BytesPerPixel;
        converted_.resize(image.pixels.size());
        SDL_ConvertPixels(image.width, image.height, TexturePixelFormat, image.pixels.data(), source_pitch, format,
                          converted_.data(), source_pitch);
        source.pixels = converted_.data();
    }
    return paint(source, false, placement, surface, borders);
}

bool SurfaceScaler::draw_indexed(const std::uint8_t* indices, int width, int height,
                                 const std::array<std::uint32_t, 256>& colours, const Placement& placement,
                                 SDL_Surface* surface, bool borders) {
    if (surface == nullptr || width <= 0 || height <= 0) {
        changed_.clear();
        return false;
    }
    if (surface->format->BytesPerPixel != BytesPerPixel) {
        // 16 or 24 bits: through 32-bit pixels like any other picture.
        expanded_.width = width;
        expanded_.height = height;
        expanded_.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        std::transform(indices, indices + expanded_.pixels.size(), expanded_.pixels.begin(),
                       [&](std::uint8_t i) { return colours[i]; });
        return draw(expanded_, placement, surface, borders);
    }
    std::array<std::uint32_t, 256> table = colours;
    if (surface->format->format != TexturePixelFormat)
        for (std::uint32_t& c : table)
            c = SDL_MapRGB(surface->format, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c));
    // New colours change every pixel that shows them: the picture is drawn whole.
    const bool new_colours = table != table_;
    table_ = table;
    return paint(Source{indices, width, height, table_.data()}, new_colours, placement, surface, borders);
}

bool SurfaceScaler::paint(const Source& source, bool all_changed, const Placement& placement, SDL_Surface* surface,
                          bool borders) {
    changed_.clear();
    if (surface->w <= 0 || surface->h <= 0) return false;
    Placement p = placement;
    p.x = std::clamp(p.x, 0, surface->w);
    p.y = std::clamp(p.y, 0, surface->h);
    p.width = std::clamp(p.width, 0, surface->w - p.x);
    p.height = std::clamp(p.height, 0, surface->h - p.y);

    const bool new_source = source.width != source_width_ || source.height != source_height_ ||
                            source.pixel_bytes() != last_pixel_bytes_;
    if (new_source || p.width != placement_.width || p.height != placement_.height) {
        columns_ = nearest_map(source.width, p.width);
        rows_ = nearest_map(source.height, p.height);
    }
    const std::uint32_t format = surface->format->format;
    borders = borders || new_source || p.x != placement_.x || p.y != placement_.y || p.width != placement_.width ||
              p.height != placement_.height || surface->w != surface_width_ || surface->h != surface_height_ ||
              format != surface_format_ || surface->pixels != surface_pixels_;
    source_width_ = source.width;
    source_height_ = source.height;
    last_pixel_bytes_ = source.pixel_bytes();
    placement_ = p;
    surface_pixels_ = surface->pixels;
    surface_width_ = surface->w;
    surface_height_ = surface->h;
    surface_format_ = format;

    if (borders || all_changed)
        bands_.assign(1, Band{0, p.height, 0, p.width});
    else
        find_changes(source);
    if (p.width <= 0 || p.height <= 0) bands_.clear();
    if (bands_.empty() && !borders) return false;

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        source_width_ = 0;  // the surface holds what it held before: all of it again next time
        return false;
    }
    // What is drawn now is what the next picture is compared with: the rows drawn again,
    // or all of it when all of it was.
    const auto* bytes_in = static_cast<const std::uint8_t*>(source.pixels);
    const std::size_t row_bytes = static_cast<std::size_t>(source.width) * source.pixel_bytes();
    const std::size_t picture_bytes = row_bytes * static_cast<std::size_t>(source.height);
    if (borders || all_changed || last_.size() != picture_bytes) {
        last_.assign(bytes_in, bytes_in + picture_bytes);
    } else {
        for (const Band& band : bands_) {
            const auto first = static_cast<std::size_t>(rows_[static_cast<std::size_t>(band.top)]);
            const auto last = static_cast<std::size_t>(rows_[static_cast<std::size_t>(band.bottom - 1)]);
            std::copy(bytes_in + first * row_bytes, bytes_in + (last + 1) * row_bytes, last_.begin() + static_cast<std::ptrdiff_t>(first * row_bytes));
        }
    }
    if (borders) {
        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        const SDL_Rect bars[] = {{0, 0, surface->w, p.y},
                                 {0, p.y + p.height, surface->w, surface->h - p.y - p.height},
                                 {0, p.y, p.x, p.height},
                                 {p.x + p.width, p.y, surface->w - p.x - p.width, p.height}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
        changed_.push_back(Placement{0, 0, surface->w, surface->h});
    }
    const int bytes = surface->format->BytesPerPixel;
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    std::uint8_t* top_left = pixels + static_cast<std::ptrdiff_t>(p.y) * surface->pitch + static_cast<std::ptrdiff_t>(p.x) * bytes;
    for (const Band& band : bands_) {
        if (bytes == BytesPerPixel) {
            scale(source, top_left, surface->pitch, band);
        } else {
            // 16 or 24 bits: scaled at 32 and converted on the way in.
            staging_.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
            const int staging_pitch = p.width * BytesPerPixel;
            scale(source, reinterpret_cast<std::uint8_t*>(staging_.data()), staging_pitch, band);
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(band.top) * p.width + band.left;
            SDL_ConvertPixels(band.right - band.left, band.bottom - band.top, TexturePixelFormat, staging_.data() + at,
                              staging_pitch, format,
                              top_left + static_cast<std::ptrdiff_t>(band.top) * surface->pitch +
                                  static_cast<std::ptrdiff_t>(band.left) * bytes,
                              surface->pitch);
        }
        if (!borders)
            changed_.push_back(Placement{p.x + band.left, p.y + band.top, band.right - band.left, band.bottom - band.top});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return borders;
}

}  // namespace host
