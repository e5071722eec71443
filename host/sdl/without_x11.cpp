// The window's ways with an X server where there is none (Windows): SDL's own wait and scaling.
#include <SDL.h>

#include "host/sdl/server_scaler.h"
#include "host/sdl/window_wait.h"

namespace host {

using namespace machine;

bool x11_window_of(SDL_Window*, void*&, unsigned long&) { return false; }
bool x11_window_size(SDL_Window*, int&, int&) { return false; }
bool x11_window_manager_present(SDL_Window*) { return true; }
void end_at_once_when_the_x_server_goes(const std::string&, int (*)()) {}
bool window_goes_with_the_process() { return true; }
// No X server to ask: SDL's OpenGL is tried as it comes.
bool x_server_may_have_gpu(SDL_Window*) { return true; }

struct ServerScaler::Server {};

ServerScaler::ServerScaler() = default;
ServerScaler::~ServerScaler() = default;
void ServerScaler::close() { server_.reset(); }
bool ServerScaler::open(SDL_Window*, std::string& why) {
    why = "the window is not on an X server";
    return false;
}
bool ServerScaler::draw(const RgbImage&, const Placement&, bool) { return false; }
bool ServerScaler::draw_indexed(const std::uint8_t*, int, int, const std::array<std::uint32_t, 256>&, const Placement&,
                                bool) {
    return false;
}
void ServerScaler::draw_over(const RgbImage&, int, int) {}
void ServerScaler::show() {}
bool ServerScaler::read_back(int, int, RgbImage&) { return false; }

// The window thread sleeps in SDL's wait; wake() posts an event of its own type.
WindowWait::WindowWait(SDL_Window*) : window_thread_(SDL_ThreadID()) {
    const Uint32 type = SDL_RegisterEvents(1);
    wake_event_ = type == static_cast<Uint32>(-1) ? 0 : type;
}

WindowWait::~WindowWait() = default;

int WindowWait::on_event(void*, SDL_Event*) { return 0; }

void WindowWait::wake() {
    if (wake_event_ == 0) return;
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
}

bool WindowWait::sleep(int timeout_ms) {
    SDL_WaitEventTimeout(nullptr, timeout_ms);
    return true;
}

}  // namespace host
