// The picture scaled by the X server: sent at its own size, shown at the window's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/sdl/placement.h"
#include "machine/render.h"

struct SDL_Window;

namespace host {

// The X display (a Display*) and window SDL made for `window`; false where SDL is not on X11.
bool x11_window_of(SDL_Window* window, void*& display, unsigned long& x_window);

// The window's size as the X server has it, which SDL's own may not be; false where SDL is
// not on X11.
bool x11_window_size(SDL_Window* window, int& width, int& height);

// Whether a window manager runs on the window's X server (one that says so, as EWMH asks);
// true where SDL is not on X11, whose system has its own.
bool x11_window_manager_present(SDL_Window* window);

// Should the X server go away (it was stopped, the session ended), Xlib's own handler ends
// the process with exit() from whichever thread found out, and the clean-up at exit frees
// what the demo and sound threads are still using. From now on the program says that the
// display is gone, has end_run end the run in order (its outputs written, their last lines
// too; it returns the code to end with) and ends at once with that code, without a word more
// to the X server. Nothing where SDL is not on X11.
void end_at_once_when_the_x_server_goes(const std::string& program, int (*end_run)());

// Whether the window is best left to the end of the process, which takes it away anyway, than
// closed at the end of the run. Not on X11, where a closed window is gone at once. On Windows
// hiding it is the slow part of closing it: Wine waits up to two seconds for a window manager
// to withdraw the window, and where there is none (a bare X server) waits them all out.
bool window_goes_with_the_process();

// False when the window is on an X server that can hand no GPU to its clients (no DRI2 or DRI3:
// Xvfb, a server on a plain framebuffer): OpenGL there is drawn on the CPU, and finding that out
// by making a context costs a tenth of a second and a thread a core for nothing.
bool x_server_may_have_gpu(SDL_Window* window);

// Without a GPU, scaling 320x200 up to a window of a million pixels is most of what showing
// the demo costs: done here it is 2.7 MB written a frame, and as much again handed to the X
// server. This path hands over the picture at its own size through shared memory and has the
// server scale it (RENDER, nearest-neighbour), as a GPU would. Only the rectangles that
// changed since the last picture are scaled again, all in one request; where the server can
// read the shared memory as a pixmap, nothing is copied over at all.
class ServerScaler {
public:
    ServerScaler();
    ~ServerScaler();
    ServerScaler(const ServerScaler&) = delete;
    ServerScaler& operator=(const ServerScaler&) = delete;

    // False, with the reason, when the window is not on an X server that has RENDER and
    // shares memory with this process (MIT-SHM), or the server's pixels are not 0x00RRGGBB.
    bool open(SDL_Window* window, std::string& why);
    void close();

    // A picture of 32-bit pixels (0x00RRGGBB), or of colour indices and their 256 colours,
    // at `placement` in the window; the black bars around it are painted when `borders` is set
    // or the placement changed. Returns whether anything was sent.
    bool draw(const machine::RgbImage& image, const Placement& placement, bool borders);
    bool draw_indexed(const std::uint8_t* indices, int width, int height, const std::array<std::uint32_t, 256>& colours,
                      const Placement& placement, bool borders);
    // A small picture drawn over the window at (x, y) as it is, unscaled: the overlay, put
    // again after each draw, which may have painted over part of it.
    void draw_over(const machine::RgbImage& image, int x, int y);
    // What was drawn goes to the server; it scales on its own time, this process waits for nothing.
    void show();
    // The window as the server shows it, or where it reaches past the screen the picture drawn
    // again off screen (round trips: tests and measurements only).
    bool read_back(int width, int height, machine::RgbImage& out);

private:
    struct Server;
    std::unique_ptr<Server> server_;
};

}  // namespace host
