// Supersampled drawing, height fields and their lighting for chapters two and three.
#include "tools/art/chapter23_canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "machine/dac.h"

namespace tools::chapter23 {

namespace {

// Kept as a double so that dividing an integer channel by it in draw_over gives a fraction instead
// of truncating to zero.
constexpr double Level8Max = machine::Rgb8Max;
// A work pixel is half a screen pixel wide, and the screen shows its pixels 1.2 times
// taller than wide: the spacing of the work grid in units of a screen pixel's width.
constexpr double SpacingX = 1.0 / Supersample;
constexpr double SpacingY = PixelAspect / Supersample;
// The starting squared distance of a cell inside a shape. It has to exceed any real squared
// distance on the grid, yet stay finite: with infinities, distance_line would subtract one from
// another, get NaN, and its search would no longer stop at k == 0.
constexpr float Far = 1e12f;
constexpr int DomeSmoothing = 2;

// One line of the exact squared-distance transform (lower envelope of parabolas), with
// samples `spacing` apart.
void distance_line(std::vector<double>& f, double spacing) {
    // Each sample p contributes a parabola f[p] + (x - p)², and the result at a sample is the
    // lowest parabola there. v holds the samples whose parabolas form that lower edge, and z[k] to
    // z[k + 1] is the stretch where v[k] is lowest. The line must hold at least one sample. With
    // spacing 1, {0, Far, Far, 0} ends with v = {0, 3} meeting at 1.5, and gives {0, 1, 1, 0}.
    const int n = static_cast<int>(f.size());
    std::vector<int> v(static_cast<std::size_t>(n));
    std::vector<double> z(static_cast<std::size_t>(n) + 1);
    std::vector<double> out(static_cast<std::size_t>(n));
    auto pos = [spacing](int i) { return i * spacing; };
    auto at = [&f](int i) { return f[static_cast<std::size_t>(i)]; };
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
        // z[0] is minus infinity, so this stops at k == 0 at the latest
        double s;
        // s is where the parabolas of p and q cross. If that lies at or before the start of p's
        // own stretch, q hides p completely, so p is dropped and q is tried against the one before
        // it.
        for (;;) {
            const int p = v[static_cast<std::size_t>(k)];
            s = ((at(q) + pos(q) * pos(q)) - (at(p) + pos(p) * pos(p))) / (2 * (pos(q) - pos(p)));
            if (s > z[static_cast<std::size_t>(k)]) break;
            --k;
        }
        ++k;
        v[static_cast<std::size_t>(k)] = q;
        z[static_cast<std::size_t>(k)] = s;
        z[static_cast<std::size_t>(k) + 1] = std::numeric_limits<double>::infinity();
    }
    // Positions only grow, so k only moves forward and the whole line takes linear time. The
    // infinity stored after the last stretch stops the inner search.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[static_cast<std::size_t>(k) + 1] < pos(q)) ++k;
        const int p = v[static_cast<std::size_t>(k)];
        const double d = pos(q) - pos(p);
        out[static_cast<std::size_t>(q)] = d * d + at(p);
    }
    // The results are gathered in a separate buffer because at(p) must still read the original
    // values while later samples are worked out.
    f = std::move(out);
}

// The part of the grid where a mask is not zero, widened by a margin and kept inside the
// grid: the fields below work only there, since shapes are mostly small.
struct Rect {
    int x0, y0, x1, y1;  // x1, y1 past the end
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Rect extent(const Mask& mask, int margin) {
    // The bounds start inside out, so a mask of zeros leaves them that way and empty() reports it.
    Rect r{mask.width, mask.height, 0, 0};
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.a[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.width) + static_cast<std::size_t>(x)] != 0.0f) {
                r.x0 = std::min(r.x0, x);
                r.y0 = std::min(r.y0, y);
                r.x1 = std::max(r.x1, x + 1);
                r.y1 = std::max(r.y1, y + 1);
            }
    // Returned before widening, since a large margin could turn the inside-out bounds into a
    // rectangle that looks filled.
    if (r.empty()) return r;
    return {std::max(0, r.x0 - margin), std::max(0, r.y0 - margin), std::min(mask.width, r.x1 + margin),
            std::min(mask.height, r.y1 + margin)};
}

}  // namespace

Image work_image(Rgb fill) { return Image(WorkWidth, WorkHeight, fill); }

Mask shape(const Draw& draw, int blur) {
    const Mask mask = draw_mask(WorkWidth, WorkHeight, [&](cairo_t* cr) {
        // The scale lets callers draw in screen coordinates, while blur is a radius in work pixels
        // because it is applied to the finished work mask.
        cairo_scale(cr, Supersample, Supersample);
        draw(cr);
    });
    return blur > 0 ? soft(mask, blur) : mask;
}

Mask soft(const Mask& mask, int radius) {
    if (radius <= 0) return mask;
    // two passes spread the mask by twice the radius
    const Rect r = extent(mask, 2 * radius + 2);
    Mask out(mask.width, mask.height);
    if (r.empty()) return out;
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    const float norm = 1.0f / static_cast<float>(2 * radius + 1);
    std::vector<float> cur(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)), tmp(cur.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            cur[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = mask.at(r.x0 + x, r.y0 + y);
    // one box pass along a line of n samples `step` apart, the ends repeated
    auto box = [&](const std::vector<float>& in, std::vector<float>& out, std::size_t start, std::size_t step, int n) {
        // Away from the grid's border the margin makes the repeated ends zero. Where the rectangle
        // was cut off at the border, repeating keeps a shape that runs off the picture from fading
        // at its edge.
        auto at = [&](int i) { return in[start + static_cast<std::size_t>(std::clamp(i, 0, n - 1)) * step]; };
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) sum += at(k);
        for (int i = 0; i < n; ++i) {
            out[start + static_cast<std::size_t>(i) * step] = sum * norm;
            // The window slides by adding the sample that enters and removing the one that leaves,
            // so the cost doesn't depend on the radius. The leaving sample has already been
            // passed, which is why in and out must be different buffers.
            sum += at(i + radius + 1) - at(i - radius);
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y) box(cur, tmp, static_cast<std::size_t>(y) * static_cast<std::size_t>(w), 1, w);
        for (int x = 0; x < w; ++x) box(tmp, cur, static_cast<std::size_t>(x), static_cast<std::size_t>(w), h);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.ref(r.x0 + x, r.y0 + y) = cur[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    return out;
}

void draw_over(Image& image, const Draw& draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, Supersample, Supersample);
    draw(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing, so it must be flushed before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t argb;
            // ARGB32 is a native-endian 32-bit word. Copying its bytes avoids reading the byte
            // buffer through a pointer of another type.
            std::copy_n(data + y * stride + x * 4, 4, reinterpret_cast<unsigned char*>(&argb));
            // Alpha is also the divisor that undoes the premultiplying, so empty pixels are
            // skipped first. Half-covered pure red is stored as alpha 128, red 128, and comes back
            // as red 1.0 blended at about half strength.
            const double a = (argb >> 24) / Level8Max;
            if (a <= 0) continue;
            // Cairo stores premultiplied colour
            const Rgb c{((argb >> 16) & 0xFF) / Level8Max / a, ((argb >> 8) & 0xFF) / Level8Max / a,
                        (argb & 0xFF) / Level8Max / a};
            image.blend(x, y, c, a);
        }
    // The pixel data belongs to the surface, so it can only be released after the loop.
    cairo_surface_destroy(surface);
}

Image downsample(const Image& work) {
    // Integer division drops any work pixels left over beyond a whole screen pixel.
    Image out(work.width / Supersample, work.height / Supersample);
    constexpr double Cells = Supersample * Supersample;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            Rgb sum;
            for (int j = 0; j < Supersample; ++j)
                for (int i = 0; i < Supersample; ++i) sum = added(sum, work.at(x * Supersample + i, y * Supersample + j));
            out.at(x, y) = scaled(sum, 1.0 / Cells);
        }
    return out;
}

Mask downsample(const Mask& work) {
    Mask out(work.width / Supersample, work.height / Supersample);
    constexpr float Cells = Supersample * Supersample;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            float sum = 0;
            for (int j = 0; j < Supersample; ++j)
                for (int i = 0; i < Supersample; ++i) sum += work.at(x * Supersample + i, y * Supersample + j);
            out.ref(x, y) = sum / Cells;
        }
    return out;
}

void paint_ramp(Image& image, const Mask& coverage, Ramp ramp, const std::function<double(int, int)>& t,
                double opacity) {
    paint(image, coverage, [&](int x, int y) { return ramp_colour(ramp, t(x, y)); }, opacity);
}

double dither_threshold(int work_x, int work_y) {
    static constexpr int Bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    constexpr double Cells = 16;
    // All work pixels of one screen pixel share a threshold, so downsample doesn't average the
    // pattern away. The pattern repeats every four screen pixels.
    const int x = (work_x / Supersample) & 3, y = (work_y / Supersample) & 3;
    // The half step keeps thresholds between 1/32 and 31/32, so in ramp_mix a weight of 0 never
    // picks b and a weight of 1 always does. A weight of 0.25 exceeds the thresholds of cells 0 to
    // 3, so b gets 4 pixels in 16.
    return (Bayer4[y][x] + 0.5) / Cells;
}

Rgb ramp_mix(Ramp a, double ta, Ramp b, double tb, double weight_b, int work_x, int work_y) {
    return weight_b > dither_threshold(work_x, work_y) ? ramp_colour(b, tb) : ramp_colour(a, ta);
}

void add_glow(Image& image, double cx, double cy, double radius, Rgb colour, double strength) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Centre and radius are in screen units, and the vertical distance is stretched so the
            // glow looks round on the display.
            const double dx = screen_x(x) - cx, dy = (screen_y(y) - cy) * PixelAspect;
            const double d2 = (dx * dx + dy * dy) / (radius * radius);
            if (d2 >= 1.0) continue;
            // The falloff reaches zero smoothly at the radius; halfway out d2 is 0.25 and the
            // weight is 0.5625 of the strength.
            const double w = (1.0 - d2) * (1.0 - d2) * strength;
            Rgb& p = image.at(x, y);
            p = {std::min(1.0, p.r + colour.r * w), std::min(1.0, p.g + colour.g * w), std::min(1.0, p.b + colour.b * w)};
        }
}

Mask inside_distance(const Mask& shape_mask) {
    Mask out(WorkWidth, WorkHeight);
    // The margin of one brings in a ring of outside cells to measure from. At the grid's border
    // there is none, so the picture's edge doesn't count as an outline.
    const Rect r = extent(shape_mask.hardened(), 1);
    if (r.empty()) return out;
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    auto cell = [w](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x); };
    std::vector<double> field(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) field[cell(x, y)] = shape_mask.at(r.x0 + x, r.y0 + y) >= 0.5f ? Far : 0.0;
    std::vector<double> line;
    // Columns first, then rows over their results: squared distances along the two axes add up, so
    // two line passes give the exact distance in the plane. The root has to wait until after the
    // second pass.
    for (int x = 0; x < w; ++x) {
        line.resize(static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) line[static_cast<std::size_t>(y)] = field[cell(x, y)];
        distance_line(line, SpacingY);
        for (int y = 0; y < h; ++y) field[cell(x, y)] = line[static_cast<std::size_t>(y)];
    }
    for (int y = 0; y < h; ++y) {
        line.assign(field.begin() + static_cast<std::ptrdiff_t>(cell(0, y)), field.begin() + static_cast<std::ptrdiff_t>(cell(0, y) + static_cast<std::size_t>(w)));
        distance_line(line, SpacingX);
        for (int x = 0; x < w; ++x) out.ref(r.x0 + x, r.y0 + y) = static_cast<float>(std::sqrt(line[static_cast<std::size_t>(x)]));
    }
    return out;
}

Mask dome(const Mask& shape_mask, double radius) {
    Mask height = inside_distance(shape_mask);
    for (float& h : height.a) {
        // A quarter-circle profile: u falls from 1 at the outline to 0 at radius, which must be
        // above zero, and deeper cells form a flat top. With radius 4, a distance of 2 gives u =
        // 0.5 and a height of 3.46. Cells outside have distance 0 and stay at height 0.
        const double u = 1.0 - std::min<double>(h, radius) / radius;
        h = static_cast<float>(radius * std::sqrt(std::max(0.0, 1.0 - u * u)));
    }
    // The distances step with the outline's pixel stairs; left as they are, the light
    // picks the steps out as ripples.
    return soft(height, DomeSmoothing);
}

Lit light_relief(const Mask& height, Light light, double shininess) {
    // Only the light's direction counts, so its length is divided out; it must not be zero.
    const double ln = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    const double lx = light.x / ln, ly = light.y / ln, lz = light.z / ln;
    // halfway between the light and a viewer on the z axis
    const double hn = std::sqrt(lx * lx + ly * ly + (lz + 1) * (lz + 1));
    const double hx = lx / hn, hy = ly / hn, hz = (lz + 1) / hn;
    // where the field is flat, the surface faces the viewer
    Lit lit{Mask(WorkWidth, WorkHeight, static_cast<float>(std::max(0.0, lz))),
            Mask(WorkWidth, WorkHeight, static_cast<float>(std::pow(std::max(0.0, hz), shininess)))};
    // Slopes read one neighbour on each side, so a margin of one covers every cell that can differ
    // from the flat values filled in above.
    const Rect r = extent(height, 1);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const int x0 = std::max(0, x - 1), x1 = std::min(WorkWidth - 1, x + 1);
            const int y0 = std::max(0, y - 1), y1 = std::min(WorkHeight - 1, y + 1);
            // Dividing by the actual step keeps the slope right at the grid's border, where the
            // clamped difference spans one cell instead of two.
            const double gx = (height.at(x1, y) - height.at(x0, y)) / ((x1 - x0) * SpacingX);
            const double gy = (height.at(x, y1) - height.at(x, y0)) / ((y1 - y0) * SpacingY);
            // The normal of a height field is (-gx, -gy, 1) scaled to length one. A slope of gx =
            // 1 under a light straight from the viewer gives a diffuse value of 0.707.
            const double nn = std::sqrt(gx * gx + gy * gy + 1);
            const double nx = -gx / nn, ny = -gy / nn, nz = 1 / nn;
            lit.diffuse.ref(x, y) = static_cast<float>(std::max(0.0, nx * lx + ny * ly + nz * lz));
            lit.specular.ref(x, y) = static_cast<float>(std::pow(std::max(0.0, nx * hx + ny * hy + nz * hz), shininess));
        }
    return lit;
}

double Scatter::next() {
    // A xorshift generator: the same starting state repeats the same sequence, so the order of
    // calls affects the result. A state of zero would stay zero for good.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The low 8 bits are dropped, and the remaining 24 of a 32-bit state give a value from 0 to
    // just under 1.
    return (state_ >> 8) / static_cast<double>(1u << 24);
}

}  // namespace tools::chapter23
