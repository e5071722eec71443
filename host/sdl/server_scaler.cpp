// The picture scaled by the X server: shared memory, a pixmap at the picture's size, RENDER.
#include "host/sdl/server_scaler.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace host {

using namespace machine;

namespace {

// The largest picture: text mode, 80 columns of 9 pixels by 25 rows of 16.
constexpr int MaxWidth = 720;
constexpr int MaxHeight = 400;
constexpr int PixelDepth = 24;  // x8r8g8b8: 0x00RRGGBB as it stands in memory
constexpr int BitsPerPixel = 32;
// Changes closer than this, in rows or in columns, go over as one rectangle: a few unchanged
// pixels cost less than another request. Farther apart, each goes on its own: a starfield's
// points and a few small marks over the whole picture would otherwise have the server scale
// nearly all of the window again for some dozens of pixels.
constexpr int JoinGap = 4;
constexpr int ColumnGap = 16;
// Beyond this many rectangles, one around them all.
constexpr std::size_t MaxBands = 64;

int g_x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
    ++g_x_errors;
    return 0;
}

// The errors the requests made brought back, counted instead of ending the program as Xlib's
// default handler would: a server on another machine refuses shared memory, and a window
// partly off the screen cannot be read.
template <typename Requests>
int x_errors_of(Display* display, Requests requests) {
    XSync(display, False);
    g_x_errors = 0;
    const auto previous = XSetErrorHandler(count_x_error);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return g_x_errors;
}

XFixed to_fixed(double value) { return static_cast<XFixed>(std::lround(value * 65536.0)); }

// Colour indices to pixels, eight at a time: one load of the indices instead of eight, and
// eight lookups the processor runs side by side. A fade turns every pixel each frame; this is
// most of what it costs here.
void to_pixels(const std::uint8_t* in, std::uint32_t* out, std::size_t n, const std::array<std::uint32_t, 256>& table) {
    std::size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        std::uint64_t v = 0;
        std::memcpy(&v, in + x, sizeof v);
        // Written out: as a loop the compiler keeps the shifts in a chain, at twice the time.
        out[x] = table[v & 0xFF];
        out[x + 1] = table[(v >> 8) & 0xFF];
        out[x + 2] = table[(v >> 16) & 0xFF];
        out[x + 3] = table[(v >> 24) & 0xFF];
        out[x + 4] = table[(v >> 32) & 0xFF];
        out[x + 5] = table[(v >> 40) & 0xFF];
        out[x + 6] = table[(v >> 48) & 0xFF];
        out[x + 7] = table[v >> 56];
    }
    for (; x < n; ++x) out[x] = table[in[x]];
}

// A rectangle of the picture to send again: its rows and its columns, each one past the last.
struct RowBand {
    int first = 0;
    int end = 0;
    int left = 0;
    int right = 0;
};

// The changed pixels of a row, met from left to right, as runs: those closer than
// ColumnGap are joined, and span(from, to) is called for each.
template <typename Span>
class SpanJoiner {
public:
    explicit SpanJoiner(Span span) : span_(span) {}
    void changed(int x) {
        if (from_ >= 0 && x - to_ > ColumnGap) {
            span_(from_, to_);
            from_ = -1;
        }
        if (from_ < 0) from_ = x;
        to_ = x + 1;
    }
    void finish() {
        if (from_ >= 0) span_(from_, to_);
    }

private:
    Span span_;
    int from_ = -1;
    int to_ = -1;
};

// Calls span(from, to) for each run of changed pixels in a row, runs closer than ColumnGap
// joined; compared eight bytes at a time, as most of a row is unchanged.
template <typename Pixel, typename Span>
void changed_spans(const Pixel* now, const Pixel* was, int width, Span span) {
    constexpr int Step = static_cast<int>(8 / sizeof(Pixel));
    SpanJoiner joiner(span);
    for (int x = 0; x < width;) {
        if (x + Step <= width && std::memcmp(now + x, was + x, 8) == 0) {
            x += Step;
            continue;
        }
        for (const int stop = std::min(width, x + Step); x < stop; ++x)
            if (now[x] != was[x]) joiner.changed(x);
    }
    joiner.finish();
}

// The same for a row of colour indices under new colours: a pixel whose index stayed
// changed when its colour did (`recoloured`), one whose index moved when the two colours
// differ. Nothing is looked up in the colours for the pixels of unchanged colour that
// stayed, most of a fade's picture on black. Eight pixels at a time, as a mask of those
// changed: the joiner needs only the first and the last of each eight, which it joins anyway.
template <typename Span>
void recoloured_spans(const std::uint8_t* now, const std::uint8_t* was, int width,
                      const std::array<std::uint32_t, 256>& colours, const std::array<std::uint32_t, 256>& before,
                      const std::array<bool, 256>& recoloured, Span span) {
    static_assert(ColumnGap >= 8);
    const auto changed = [&](int x) {
        return now[x] == was[x] ? recoloured[now[x]] : colours[now[x]] != before[was[x]];
    };
    SpanJoiner joiner(span);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        unsigned mask = 0;
        if (std::memcmp(now + x, was + x, 8) == 0) {
            for (int i = 0; i < 8; ++i) mask |= static_cast<unsigned>(recoloured[now[x + i]]) << i;
        } else {
            for (int i = 0; i < 8; ++i) mask |= static_cast<unsigned>(changed(x + i)) << i;
        }
        if (mask == 0) continue;
        joiner.changed(x + std::countr_zero(mask));
        joiner.changed(x + 31 - std::countl_zero(mask));
    }
    for (; x < width; ++x)
        if (changed(x)) joiner.changed(x);
    joiner.finish();
}

}  // namespace

struct ServerScaler::Server {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;
    XImage* image = nullptr;  // MaxWidth x MaxHeight in shared memory: the picture last sent
    // The server reads the picture from the shared memory itself, as a pixmap of its own
    // (MIT-SHM's shared pixmaps), rather than have each change copied into one.
    bool shared_pixmap = false;
    int stride = 0;  // bytes from one row of the shared memory's picture to the next
    GC gc = nullptr;
    Picture target = 0;   // the window
    Picture clipped = 0;  // the window again, clipped to the rectangles of one picture's changes
    Pixmap pixmap = 0;    // the picture at its own size
    Picture source = 0;
    int source_width = 0;
    int source_height = 0;
    Placement placement;
    bool drawn = false;  // shared memory and pixmap hold the last picture
    std::array<std::uint32_t, 256> table{};
    std::vector<std::uint8_t> indices;  // the last picture of indices, as it came
    std::array<std::uint32_t, 256> before{};  // the colours before the last change of them
    std::vector<RowBand> bands;
    std::vector<XRectangle> rectangles;

    ~Server();
    std::uint32_t* row(int y) const {
        return reinterpret_cast<std::uint32_t*>(image->data + static_cast<std::ptrdiff_t>(y) * stride);
    }
    bool prepare(int width, int height, const Placement& p, bool& borders);
    void add_span(int y, int left, int right);
    void send(bool borders);
};

ServerScaler::Server::~Server() {
    if (display == nullptr) return;
    if (source) XRenderFreePicture(display, source);
    if (pixmap) XFreePixmap(display, pixmap);
    if (clipped) XRenderFreePicture(display, clipped);
    if (target) XRenderFreePicture(display, target);
    if (gc) XFreeGC(display, gc);
    if (attached) XShmDetach(display, &shm);
    if (image) {
        image->data = nullptr;  // the shared memory is not Xlib's to free
        XDestroyImage(image);
    }
    XSync(display, False);
    if (shm.shmaddr != nullptr && shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
}

namespace {

// The message for an X server gone, made beforehand: the handler may run on any thread, at
// any moment, and must not allocate.
std::string g_display_gone;
int (*g_end_run)() = nullptr;

int end_at_once(Display*) {
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, g_display_gone.data(), g_display_gone.size());
    // Xlib's handler must not return: the connection is gone for good, and whatever SDL would
    // do with it next, nothing of it matters once the outputs are whole.
    ::_exit(g_end_run());
}

}  // namespace

bool window_goes_with_the_process() { return false; }

void end_at_once_when_the_x_server_goes(const std::string& program, int (*end_run)()) {
    g_display_gone = program + ": the connection to the X server was lost\n";
    g_end_run = end_run;
    XSetIOErrorHandler(end_at_once);
}

bool x11_window_of(SDL_Window* window, void*& display, unsigned long& x_window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return false;
    display = info.info.x11.display;
    x_window = info.info.x11.window;
    return true;
}

bool x11_window_size(SDL_Window* window, int& width, int& height) {
    void* connection = nullptr;
    unsigned long x_window = 0;
    if (!x11_window_of(window, connection, x_window)) return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(static_cast<Display*>(connection), x_window, &attributes) == 0) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool x11_window_manager_present(SDL_Window* window) {
    void* connection = nullptr;
    unsigned long x_window = 0;
    if (!x11_window_of(window, connection, x_window)) return true;
    auto* display = static_cast<Display*>(connection);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                       &count, &after, &data);
    const bool present = got == Success && type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return present;
}

bool x_server_may_have_gpu(SDL_Window* window) {
    void* connection = nullptr;
    unsigned long x_window = 0;
    if (!x11_window_of(window, connection, x_window)) return true;
    int opcode = 0;
    int event = 0;
    int error = 0;
    auto* display = static_cast<Display*>(connection);
    return XQueryExtension(display, "DRI3", &opcode, &event, &error) || XQueryExtension(display, "DRI2", &opcode, &event, &error);
}

ServerScaler::ServerScaler() = default;
ServerScaler::~ServerScaler() { close(); }

void ServerScaler::close() { server_.reset(); }

bool ServerScaler::open(SDL_Window* window, std::string& why) {
    close();
    void* connection = nullptr;
    unsigned long x_window = 0;
    if (!x11_window_of(window, connection, x_window)) {
        why = "the window is not on an X server";
        return false;
    }
    auto s = std::make_unique<Server>();
    s->display = static_cast<Display*>(connection);
    s->window = x_window;
    Display* display = s->display;
    int event_base = 0;
    int error_base = 0;
    if (!XRenderQueryExtension(display, &event_base, &error_base)) {
        why = "the X server has no RENDER extension";
        return false;
    }
    if (!XShmQueryExtension(display)) {
        why = "the X server shares no memory (MIT-SHM)";
        return false;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, s->window, &attributes)) {
        why = "the window's attributes cannot be read";
        return false;
    }
    XVisualInfo visual{};
    if (!XMatchVisualInfo(display, XScreenNumberOfScreen(attributes.screen), PixelDepth, TrueColor, &visual)) {
        why = "the X server has no 24-bit true colour";
        return false;
    }
    s->visual = visual.visual;
    s->image = XShmCreateImage(display, visual.visual, PixelDepth, ZPixmap, nullptr, &s->shm, MaxWidth, MaxHeight);
    if (s->image == nullptr) {
        why = "no shared image";
        return false;
    }
    if (s->image->bits_per_pixel != BitsPerPixel || s->image->byte_order != LSBFirst || s->image->red_mask != 0xFF0000 ||
        s->image->green_mask != 0x00FF00 || s->image->blue_mask != 0x0000FF) {
        why = "the X server's pixels are not 0x00RRGGBB";
        return false;
    }
    s->shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(s->image->bytes_per_line) * MaxHeight, IPC_CREAT | 0600);
    if (s->shm.shmid < 0) {
        why = std::string("no shared memory: ") + std::strerror(errno);
        return false;
    }
    s->shm.shmaddr = static_cast<char*>(shmat(s->shm.shmid, nullptr, 0));
    if (s->shm.shmaddr == reinterpret_cast<char*>(-1)) {
        why = std::string("no shared memory: ") + std::strerror(errno);
        shmctl(s->shm.shmid, IPC_RMID, nullptr);
        return false;
    }
    s->image->data = s->shm.shmaddr;
    s->stride = s->image->bytes_per_line;
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    s->shared_pixmap = XShmQueryVersion(display, &major, &minor, &pixmaps) && pixmaps && XShmPixmapFormat(display) == ZPixmap;
    // A pixmap may be drawn into, so the server makes one only of memory it may write.
    s->shm.readOnly = s->shared_pixmap ? False : True;
    const int errors = x_errors_of(display, [&] { XShmAttach(display, &s->shm); });
    // Marked for removal now that both sides have it: the segment goes when both let go,
    // however this process ends.
    shmctl(s->shm.shmid, IPC_RMID, nullptr);
    if (errors != 0) {
        why = "the X server cannot attach this process's memory (a server on another machine)";
        return false;
    }
    s->attached = true;

    XRenderPictFormat* window_format = XRenderFindVisualFormat(display, attributes.visual);
    if (window_format == nullptr) {
        why = "RENDER does not know the window's pixels";
        return false;
    }
    s->target = XRenderCreatePicture(display, s->window, window_format, 0, nullptr);
    s->clipped = XRenderCreatePicture(display, s->window, window_format, 0, nullptr);
    XGCValues values{};
    values.graphics_exposures = False;  // else each put would send an event back
    const Pixmap probe = XCreatePixmap(display, s->window, 1, 1, PixelDepth);
    s->gc = XCreateGC(display, probe, GCGraphicsExposures, &values);
    XFreePixmap(display, probe);
    server_ = std::move(s);
    return true;
}

bool ServerScaler::Server::prepare(int width, int height, const Placement& p, bool& borders) {
    if (width <= 0 || height <= 0 || width > MaxWidth || height > MaxHeight || p.width <= 0 || p.height <= 0) return false;
    if (width != source_width || height != source_height) {
        if (source) XRenderFreePicture(display, source);
        if (pixmap) XFreePixmap(display, pixmap);
        pixmap = 0;
        // The server lays out a pixmap's rows end to end, as many pixels as it is wide.
        if (shared_pixmap && x_errors_of(display, [&] {
                pixmap = XShmCreatePixmap(display, window, shm.shmaddr, &shm, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), PixelDepth);
            }) == 0) {
            stride = width * BitsPerPixel / 8;
        } else {
            // Refused (a server that offers shared pixmaps only of some kinds): each change copied over.
            shared_pixmap = false;
            stride = image->bytes_per_line;
            pixmap = XCreatePixmap(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height), PixelDepth);
        }
        XRenderPictureAttributes attributes{};
        attributes.repeat = RepeatPad;  // the last row and column are sampled, never what lies past them
        source = XRenderCreatePicture(display, pixmap, XRenderFindStandardFormat(display, PictStandardRGB24), CPRepeat,
                                      &attributes);
        XRenderSetPictureFilter(display, source, FilterNearest, nullptr, 0);
        source_width = width;
        source_height = height;
        placement = Placement{};
        drawn = false;
    }
    if (p.x != placement.x || p.y != placement.y || p.width != placement.width || p.height != placement.height) {
        // A window pixel's centre, in the picture's own pixels: the transform maps the one
        // to the other, and the server takes the source pixel that holds it.
        XTransform transform{};
        transform.matrix[0][0] = to_fixed(static_cast<double>(width) / p.width);
        transform.matrix[1][1] = to_fixed(static_cast<double>(height) / p.height);
        transform.matrix[2][2] = to_fixed(1.0);
        XRenderSetPictureTransform(display, source, &transform);
        placement = p;
        borders = true;
    }
    if (!drawn) borders = true;
    bands.clear();
    return true;
}

void ServerScaler::Server::add_span(int y, int left, int right) {
    // Into a rectangle that reaches within a few rows and columns of it; rows come in order,
    // so one that ended farther up takes no more.
    for (auto band = bands.rbegin(); band != bands.rend(); ++band) {
        if (y - band->end > JoinGap) continue;
        if (left - band->right > ColumnGap || band->left - right > ColumnGap) continue;
        band->end = y + 1;
        band->left = std::min(band->left, left);
        band->right = std::max(band->right, right);
        return;
    }
    bands.push_back(RowBand{y, y + 1, left, right});
}

void ServerScaler::Server::send(bool borders) {
    if (bands.size() > MaxBands) {
        RowBand all = bands.front();
        for (const RowBand& band : bands) {
            all.first = std::min(all.first, band.first);
            all.end = std::max(all.end, band.end);
            all.left = std::min(all.left, band.left);
            all.right = std::max(all.right, band.right);
        }
        bands.assign(1, all);
    }
    const Placement& p = placement;
    // The window pixels whose centres fall in source pixels from..to, and one either side for
    // the server's rounding of the scale.
    const auto window_span = [](int from, int to, int source, int window) {
        const int first = std::max(0, static_cast<int>(std::floor(static_cast<double>(from) * window / source)) - 1);
        const int end = std::min(window, static_cast<int>(std::ceil(static_cast<double>(to) * window / source)) + 1);
        return std::pair{first, end};
    };
    // The part of the window each band is scaled into, in the picture's place.
    XRectangle around{};
    rectangles.clear();
    for (const RowBand& band : bands) {
        if (!shared_pixmap)
            XShmPutImage(display, pixmap, gc, image, band.left, band.first, band.left, band.first,
                         static_cast<unsigned>(band.right - band.left), static_cast<unsigned>(band.end - band.first), False);
        const auto [top, bottom] = window_span(band.first, band.end, source_height, p.height);
        const auto [left, right] = window_span(band.left, band.right, source_width, p.width);
        const XRectangle r{static_cast<short>(left), static_cast<short>(top), static_cast<unsigned short>(right - left),
                           static_cast<unsigned short>(bottom - top)};
        if (rectangles.empty()) {
            around = r;
        } else {
            const int x1 = std::max(around.x + around.width, r.x + r.width);
            const int y1 = std::max(around.y + around.height, r.y + r.height);
            around.x = std::min(around.x, r.x);
            around.y = std::min(around.y, r.y);
            around.width = static_cast<unsigned short>(x1 - around.x);
            around.height = static_cast<unsigned short>(y1 - around.y);
        }
        rectangles.push_back(r);
    }
    // Several bands go in one request, through a clip of their rectangles: a starfield's
    // dozens of points would otherwise cost the server dozens of requests a picture, each
    // more than the pixels it scales.
    Picture into = target;
    if (rectangles.size() > 1) {
        XRenderSetPictureClipRectangles(display, clipped, p.x, p.y, rectangles.data(), static_cast<int>(rectangles.size()));
        into = clipped;
    }
    XRenderComposite(display, PictOpSrc, source, None, into, around.x, around.y, 0, 0, p.x + around.x, p.y + around.y,
                     around.width, around.height);
    // The shared memory is written again only at the next picture, a refresh later at the
    // soonest. Should the server not have read this one by then, it takes the newer rows a
    // moment early, and the picture still comes out as the last one drawn.
    if (borders) {
        int window_width = 0;
        int window_height = 0;
        Window root = 0;
        int x = 0;
        int y = 0;
        unsigned w = 0;
        unsigned h = 0;
        unsigned border = 0;
        unsigned depth = 0;
        if (XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth)) {
            window_width = static_cast<int>(w);
            window_height = static_cast<int>(h);
        }
        const XRenderColor black{0, 0, 0, 0xFFFF};
        const XRectangle bars[] = {
            {0, 0, static_cast<unsigned short>(std::max(0, window_width)), static_cast<unsigned short>(std::max(0, p.y))},
            {0, static_cast<short>(p.y + p.height), static_cast<unsigned short>(std::max(0, window_width)),
             static_cast<unsigned short>(std::max(0, window_height - p.y - p.height))},
            {0, static_cast<short>(p.y), static_cast<unsigned short>(std::max(0, p.x)), static_cast<unsigned short>(p.height)},
            {static_cast<short>(p.x + p.width), static_cast<short>(p.y),
             static_cast<unsigned short>(std::max(0, window_width - p.x - p.width)), static_cast<unsigned short>(p.height)}};
        for (const XRectangle& bar : bars)
            if (bar.width > 0 && bar.height > 0)
                XRenderFillRectangle(display, PictOpSrc, target, &black, bar.x, bar.y, bar.width, bar.height);
    }
    drawn = true;
}

bool ServerScaler::draw(const RgbImage& picture, const Placement& placement, bool borders) {
    if (!server_) return false;
    Server& s = *server_;
    if (!s.prepare(picture.width, picture.height, placement, borders)) return false;
    const bool all = borders;
    s.indices.clear();
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * sizeof(std::uint32_t);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint32_t* in = picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
        if (!all && std::memcmp(s.row(y), in, row_bytes) == 0) continue;
        if (!all) changed_spans(in, s.row(y), picture.width, [&](int from, int to) { s.add_span(y, from, to); });
        std::memcpy(s.row(y), in, row_bytes);
    }
    if (all) s.bands.assign(1, RowBand{0, picture.height, 0, picture.width});
    if (s.bands.empty()) return false;
    s.send(borders);
    return true;
}

bool ServerScaler::draw_indexed(const std::uint8_t* indices, int width, int height,
                                const std::array<std::uint32_t, 256>& colours, const Placement& placement, bool borders) {
    if (!server_) return false;
    Server& s = *server_;
    if (!s.prepare(width, height, placement, borders)) return false;
    const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const bool all = borders || s.indices.size() != size;
    // New colours change the pixels that show them and no others: through a fade whose
    // picture lies on black, the black goes over no more than it would unfaded.
    const bool recoloured = colours != s.table;
    std::array<bool, 256> new_colour{};
    if (recoloured) {
        for (std::size_t i = 0; i < colours.size(); ++i) new_colour[i] = colours[i] != s.table[i];
        s.before = s.table;
    }
    s.table = colours;
    s.indices.resize(size);
    const auto w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = indices + static_cast<std::size_t>(y) * w;
        std::uint8_t* last = s.indices.data() + static_cast<std::size_t>(y) * w;
        if (all) {
            to_pixels(in, s.row(y), w, colours);
            std::memcpy(last, in, w);
            continue;
        }
        if (!recoloured && std::memcmp(last, in, w) == 0) continue;
        // Only what lies between the first change and the last is made again.
        int first = width;
        int end = 0;
        const auto add = [&](int from, int to) {
            s.add_span(y, from, to);
            first = std::min(first, from);
            end = std::max(end, to);
        };
        if (recoloured)
            recoloured_spans(in, last, width, colours, s.before, new_colour, add);
        else
            changed_spans(in, last, width, add);
        if (first < end) to_pixels(in + first, s.row(y) + first, static_cast<std::size_t>(end - first), colours);
        std::memcpy(last, in, w);
    }
    if (all) s.bands.assign(1, RowBand{0, height, 0, width});
    if (s.bands.empty()) return false;
    s.send(borders);
    return true;
}

void ServerScaler::draw_over(const RgbImage& picture, int x, int y) {
    if (!server_ || picture.pixels.empty()) return;
    Server& s = *server_;
    // The pixels are the picture's own, 0x00RRGGBB as the server's: Xlib only reads them here.
    XImage* image = XCreateImage(s.display, s.visual, PixelDepth, ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<std::uint32_t*>(picture.pixels.data())),
                                 static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height), BitsPerPixel,
                                 picture.width * static_cast<int>(sizeof(std::uint32_t)));
    if (image == nullptr) return;
    XPutImage(s.display, s.window, s.gc, image, 0, 0, x, y, static_cast<unsigned>(picture.width),
              static_cast<unsigned>(picture.height));
    image->data = nullptr;
    XDestroyImage(image);
}

void ServerScaler::show() {
    if (server_) XFlush(server_->display);
}

namespace {

// The window as it stands on screen, or null when part of it lies off the screen or it is
// not mapped, where the server has nothing to read.
XImage* window_image(Display* display, Window window, int width, int height) {
    XImage* image = nullptr;
    const int errors = x_errors_of(display, [&] {
        image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    });
    if (errors != 0 && image != nullptr) {
        XDestroyImage(image);
        image = nullptr;
    }
    return image;
}

}  // namespace

bool ServerScaler::read_back(int width, int height, RgbImage& out) {
    if (!server_ || !server_->drawn || width <= 0 || height <= 0) return false;
    Server& s = *server_;
    Display* display = s.display;
    XImage* shot = window_image(display, s.window, width, height);
    if (shot == nullptr) {
        // Off screen (fullscreen with no window manager to move the window, a window larger
        // than the screen): the picture drawn again into a pixmap the window's size, bars and all.
        const Pixmap copy = XCreatePixmap(display, s.window, static_cast<unsigned>(width), static_cast<unsigned>(height), PixelDepth);
        const Picture picture = XRenderCreatePicture(display, copy, XRenderFindStandardFormat(display, PictStandardRGB24), 0, nullptr);
        const XRenderColor black{0, 0, 0, 0xFFFF};
        XRenderFillRectangle(display, PictOpSrc, picture, &black, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        const Placement& p = s.placement;
        XRenderComposite(display, PictOpSrc, s.source, None, picture, 0, 0, 0, 0, p.x, p.y, static_cast<unsigned>(p.width),
                         static_cast<unsigned>(p.height));
        shot = XGetImage(display, copy, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
        XRenderFreePicture(display, picture);
        XFreePixmap(display, copy);
    }
    if (shot == nullptr) return false;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(XGetPixel(shot, x, y)) & 0xFFFFFF;
    XDestroyImage(shot);
    return true;
}

}  // namespace host
