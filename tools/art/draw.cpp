// Drawing helpers for the demo's pictures: canvas, masks, noise, lettering and stars.
#include "tools/art/draw.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cairo-ft.h>

#include <algorithm>
#include <cmath>

#include "machine/dac.h"

namespace tools {

namespace {

// Draws pictures in floating-point colour and turns them into 8-bit RGB at the end. Cairo
// rasterises shapes and letter outlines into coverage masks, the mask operations reshape them, and
// paint and emboss lay colour through them by way of Image::blend, which ignores pixels outside
// the picture. Noise and stars come from a seeded hash, so equal arguments give equal results. All
// fonts share one FreeType library that stays open for the whole run.
constexpr double Level8Max = machine::Rgb8Max;

// Each step can be undone (the multipliers are odd), so different inputs never collide. Zero stays
// zero.
std::uint32_t mix_bits(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Maps 0 to 0 and 1 to 1 with no slope at either end, so neighbouring noise cells join without a
// crease; 0.25 becomes 0.15625.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

// t is not clamped: outside 0..1 the result runs past a or b.
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb scaled(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb added(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

namespace {
// Finds the first stop at or beyond t and mixes from the one before it, so stops must be in rising
// order. With stops at 0.2 and 0.6, t = 0.3 takes a quarter of the second colour. Two stops at one
// place make a hard edge, and no stops give black.
Rgb gradient_of(const ColourStop* begin, const ColourStop* end, double t) {
    if (begin == end) return {};
    const ColourStop* prev = begin;
    if (t <= prev->at) return prev->colour;
    for (const ColourStop* s = begin + 1; s != end; ++s) {
        if (t <= s->at) return mix(prev->colour, s->colour, (t - prev->at) / std::max(1e-9, s->at - prev->at));
        prev = s;
    }
    return prev->colour;
}
}  // namespace

Rgb gradient(std::initializer_list<ColourStop> stops, double t) { return gradient_of(stops.begin(), stops.end(), t); }
Rgb gradient(const std::vector<ColourStop>& stops, double t) {
    return gradient_of(stops.data(), stops.data() + stops.size(), t);
}

Image::Image(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

void Image::blend(int x, int y, Rgb colour, double weight) {
    // The bounds test must come first, since at() does no checking of its own.
    if (!inside(x, y) || weight <= 0) return;
    Rgb& p = at(x, y);
    p = mix(p, colour, std::min(1.0, weight));
}

RgbPicture Image::to_picture() const {
    RgbPicture out;
    out.width = width;
    out.height = height;
    out.rgb.resize(pixels.size() * 3);
    // Clamping comes before the cast because sums of colours may pass 1, and a level too large for
    // a byte would wrap round to a dark one.
    auto level = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * Level8Max)); };
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        out.rgb[i * 3] = level(pixels[i].r);
        out.rgb[i * 3 + 1] = level(pixels[i].g);
        out.rgb[i * 3 + 2] = level(pixels[i].b);
    }
    return out;
}

Mask::Mask(int w, int h, float fill) : width(w), height(h), a(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

// shifted and emboss read beyond the edges and rely on the 0 given there; ref has no such check.
float Mask::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
    return a[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

// Each pass averages 2 * radius + 1 pixels along rows, then along columns. Two passes spread
// coverage up to 2 * radius away: with radius 1, a lone pixel gets the weights 1, 2, 3, 2, 1
// ninths in each direction. Clamped coordinates repeat the border pixels, so a full mask does not
// fade at the picture's edge.
Mask Mask::blurred(int radius) const {
    if (radius <= 0) return *this;
    Mask cur = *this;
    for (int pass = 0; pass < 2; ++pass) {
        Mask horizontal(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k) s += cur.at(std::clamp(x + k, 0, width - 1), y);
                horizontal.ref(x, y) = s / static_cast<float>(2 * radius + 1);
            }
        Mask vertical(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k) s += horizontal.at(x, std::clamp(y + k, 0, height - 1));
                vertical.ref(x, y) = s / static_cast<float>(2 * radius + 1);
            }
        cur = std::move(vertical);
    }
    return cur;
}

Mask Mask::shifted(int dx, int dy) const {
    Mask out(width, height);
    // Each target pixel fetches its source, hence the minus signs: positive dx and dy move the
    // shape right and down, and the uncovered strip becomes 0.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.ref(x, y) = at(x - dx, y - dy);
    return out;
}

Mask Mask::inverted() const {
    Mask out = *this;
    for (float& v : out.a) v = 1.0f - v;
    return out;
}

Mask Mask::minus(const Mask& other) const {
    Mask out = *this;
    // Coverage is scaled, not subtracted: 0.8 minus 0.5 gives 0.8 * 0.5 = 0.4. As in times and
    // united, both masks must have the same size, because one index serves both.
    for (std::size_t i = 0; i < a.size(); ++i) out.a[i] = a[i] * (1.0f - other.a[i]);
    return out;
}

Mask Mask::times(const Mask& other) const {
    Mask out = *this;
    // Soft edges get thinner, even for a mask times itself: 0.5 becomes 0.25.
    for (std::size_t i = 0; i < a.size(); ++i) out.a[i] = a[i] * other.a[i];
    return out;
}

Mask Mask::united(const Mask& other) const {
    Mask out = *this;
    // Taking the larger value leaves a mask united with itself unchanged, where a sum would
    // thicken its edges.
    for (std::size_t i = 0; i < a.size(); ++i) out.a[i] = std::max(a[i], other.a[i]);
    return out;
}

Mask Mask::hardened(float threshold) const {
    Mask out = *this;
    for (float& v : out.a) v = v >= threshold ? 1.0f : 0.0f;
    return out;
}

Mask draw_mask(int width, int height, const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    draw(cr);
    cairo_destroy(cr);
    // Pending drawing must be finished before the bytes are read directly.
    cairo_surface_flush(surface);
    Mask mask(width, height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so they are stepped by stride and not by width.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask.ref(x, y) = static_cast<float>(data[y * stride + x] / Level8Max);
    cairo_surface_destroy(surface);
    return mask;
}

void paint(Image& image, const Mask& mask, const ColourAt& colour, double opacity) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double w = mask.at(x, y) * opacity;
            // colour is called only where something will be laid down, so it need not handle
            // places outside the mask.
            if (w > 0) image.blend(x, y, colour(x, y), w);
        }
}

void paint(Image& image, const Mask& mask, Rgb colour, double opacity) {
    paint(image, mask, [colour](int, int) { return colour; }, opacity);
}

void fill(Image& image, const ColourAt& colour) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) image.at(x, y) = colour(x, y);
}

// Coverage that rises to the right or downwards marks an upper-left edge and is lit; falling
// coverage is shaded. Slopes of 0.2 and 0.1 at strength 2 give a highlight weight of 0.6. The flat
// middle has no slope and keeps its colour, so radius sets how far the bevel reaches inwards. A
// shape touching the picture's border is bevelled there as if it ended.
void emboss(Image& image, const Mask& shape, int radius, double strength, Rgb highlight, Rgb shade) {
    const Mask height = shape.blurred(radius);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const float inside = shape.at(x, y);
            if (inside <= 0) continue;
            // slope towards the light at the upper left
            const double gx = height.at(x + 1, y) - height.at(x - 1, y);
            const double gy = height.at(x, y + 1) - height.at(x, y - 1);
            const double lit = (gx + gy) * strength;
            if (lit > 0)
                image.blend(x, y, highlight, std::min(1.0, lit) * inside);
            else
                image.blend(x, y, shade, std::min(1.0, -lit) * inside);
        }
}

double hash01(int x, int y, std::uint32_t seed) {
    // y and the seed are mixed before x joins in, so swapping x and y gives another value.
    // Negative coordinates wrap in the unsigned casts, which is well defined.
    const std::uint32_t h = mix_bits(static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ mix_bits(static_cast<std::uint32_t>(y) + seed * 0x85EBCA77u));
    // 24 bits over 2^24 stay below 1, so a product with a width, cut to an integer, is a valid
    // column.
    return (h >> 8) / static_cast<double>(1u << 24);
}

double value_noise(double x, double y, std::uint32_t seed) {
    // floor, unlike a plain cast, keeps the fraction in 0..1 for negative places: -0.25 lies in
    // cell -1 at 0.75.
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = smooth(x - fx), ty = smooth(y - fy);
    const double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    // Mixes along the upper and lower edges by tx, then between them by ty. Neighbouring cells
    // share their corner values, so no seam shows.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Each octave has half the weight and about twice the detail of the one before. Dividing by the
// weights' sum, 0.9375 for four octaves, brings the result back to 0..1. octaves must be at least
// 1, or this divides zero by zero.
double fbm(double x, double y, std::uint32_t seed, int octaves) {
    double sum = 0, amplitude = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * value_noise(x, y, seed + static_cast<std::uint32_t>(o) * 101u);
        norm += amplitude;
        amplitude *= 0.5;
        x *= 2.03;
        y *= 2.03;
    }
    return sum / norm;
}

void ellipse_path(cairo_t* cr, double cx, double cy, double rx, double ry) {
    // Without a new sub-path, Cairo would draw a line from the current point to the start of the
    // arc.
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The path keeps its shape when the scaling is undone, and a later stroke then has an even
    // width all round.
    cairo_restore(cr);
}

namespace {
// One FreeType library for the whole run: Cairo may keep faces made from it in its caches
// after our Font objects are gone.
FT_Library freetype() {
    // Set up once, on first use. A failure is remembered as null, and every later Font then fails
    // to load.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}
// Only the address serves as the key, so the contents do not matter.
const cairo_user_data_key_t FaceKey{};
}  // namespace

// On failure face_ stays null: ok() reports it, text_path adds nothing and width returns 0.
Font::Font(const std::string& path) {
    library_ = freetype();
    if (!library_ || FT_New_Face(library_, path.c_str(), 0, &ft_face_) != 0) {
        ft_face_ = nullptr;
        return;
    }
    face_ = cairo_ft_font_face_create_for_ft_face(ft_face_, 0);
    // Cairo lets go of the FreeType face when it drops the font face, which may be after us.
    if (cairo_font_face_set_user_data(face_, &FaceKey, ft_face_, [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); }) !=
        CAIRO_STATUS_SUCCESS) {
        // The callback was not attached, so both faces are released by hand, Cairo's first because
        // it refers to the other.
        cairo_font_face_destroy(face_);
        FT_Done_Face(ft_face_);
        face_ = nullptr;
        ft_face_ = nullptr;
    }
}

Font::~Font() {
    // Drops only this object's reference; the callback set in the constructor closes the FreeType
    // face once Cairo has finished with it.
    if (face_) cairo_font_face_destroy(face_);
}

namespace {
// Leaves the context's font settings changed, so text_path wraps the call in save and restore,
// while width uses a context of its own.
void use_font(cairo_t* cr, cairo_font_face_t* face, double size, double stretch) {
    cairo_set_font_face(cr, face);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, size, size * stretch);
    cairo_set_font_matrix(cr, &m);
    // Outlines only, no hinting: the shapes depend on nothing but the font file.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}
}  // namespace

void Font::text_path(cairo_t* cr, std::string_view text, double size, double x, double y, double stretch) const {
    if (!face_) return;
    // A string_view need not end in a zero byte, which Cairo's text calls require.
    const std::string s(text);
    cairo_save(cr);
    use_font(cr, face_, size, stretch);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, s.c_str());
    // Restoring brings back the old font but not the old path, so the outline stays for the caller
    // to fill or stroke.
    cairo_restore(cr);
}

double Font::width(std::string_view text, double size) const {
    if (!face_) return 0;
    // Measuring needs a context but draws nothing, so one pixel is enough.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    use_font(cr, face_, size, 1.0);
    const std::string s(text);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The advance is where following text would start, so it counts trailing spaces and may differ
    // from the inked width. stretch alters heights only, so this fits stretched text too.
    return e.x_advance;
}

// The second hash argument, 1 to 5, gives each star separate values for column, row, kind, tint
// and brightness. A star on a forbidden place is dropped, not moved, so fewer than count may
// appear and the others stay where they were.
void scatter_stars(Image& image, int count, std::uint32_t seed, const std::function<bool(int, int)>& allowed) {
    constexpr double BrightShare = 0.08;
    for (int i = 0; i < count; ++i) {
        const int x = static_cast<int>(hash01(i, 1, seed) * image.width);
        const int y = static_cast<int>(hash01(i, 2, seed) * image.height);
        if (!allowed(x, y)) continue;
        const double kind = hash01(i, 3, seed);
        const double tint = hash01(i, 4, seed);
        const Rgb colour = tint < 0.3 ? hex(0xFFE8C8) : tint < 0.6 ? hex(0xC8D8FF) : hex(0xFFFFFF);
        if (kind < BrightShare) {
            image.blend(x, y, colour, 1.0);
            // The arms may fall outside the picture, so allowed must cope with coordinates such as
            // -1 or width; blend then ignores them.
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                if (allowed(x + dx, y + dy)) image.blend(x + dx, y + dy, colour, 0.45);
        } else {
            image.blend(x, y, colour, 0.25 + 0.6 * hash01(i, 5, seed));
        }
    }
}

// index must be 0..255. Levels are cut to a byte, not clamped to the 6-bit range.
void set_entry(Palette6& palette, int index, int r6, int g6, int b6) {
    const std::size_t at = static_cast<std::size_t>(index) * 3;
    palette[at] = static_cast<std::uint8_t>(r6);
    palette[at + 1] = static_cast<std::uint8_t>(g6);
    palette[at + 2] = static_cast<std::uint8_t>(b6);
}

Rgb entry_colour(const Palette6& palette, int index) {
    const std::size_t at = static_cast<std::size_t>(index) * 3;
    constexpr double LevelMax = machine::Rgb6Max;
    return {palette[at] / LevelMax, palette[at + 1] / LevelMax, palette[at + 2] / LevelMax};
}

}  // namespace tools
