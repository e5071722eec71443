// The window thread's sleep: on the X connection and an eventfd, or in SDL's own wait.
#include "host/sdl/window_wait.h"

// Ours first: Xlib's macros (None, Status) would rename what our headers declare.
#include "host/sdl/server_scaler.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace host {

using namespace machine;

WindowWait::WindowWait(SDL_Window* window) : window_thread_(SDL_ThreadID()) {
    void* display = nullptr;
    unsigned long x_window = 0;
    if (x11_window_of(window, display, x_window)) {
        wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_fd_ >= 0) {
            display_ = display;
            connection_ = ConnectionNumber(static_cast<Display*>(display_));
            SDL_AddEventWatch(on_event, this);
            return;
        }
    }
    const Uint32 type = SDL_RegisterEvents(1);
    wake_event_ = type == static_cast<Uint32>(-1) ? 0 : type;
}

WindowWait::~WindowWait() {
    if (display_ != nullptr) SDL_DelEventWatch(on_event, this);
    if (wake_fd_ >= 0) close(wake_fd_);
}

int WindowWait::on_event(void* self, SDL_Event*) {
    auto* wait = static_cast<WindowWait*>(self);
    // The window thread's own events come from the display, which it is reading already.
    if (SDL_ThreadID() != wait->window_thread_) wait->wake();
    return 0;
}

void WindowWait::wake() {
    if (display_ != nullptr) {
        const std::uint64_t one = 1;
        // Only a full counter refuses the write, and then a wake is pending anyway.
        [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
        return;
    }
    if (wake_event_ == 0) return;
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
}

bool WindowWait::sleep(int timeout_ms) {
    if (display_ == nullptr) {
        SDL_WaitEventTimeout(nullptr, timeout_ms);
        return true;
    }
    auto* display = static_cast<Display*>(display_);
    // Events Xlib has taken from the connection already (read with a reply it waited for)
    // would not wake the poll; what is still to be sent would not bring an answer.
    XFlush(display);
    if (XEventsQueued(display, QueuedAlready) > 0) return true;
    pollfd fds[2] = {{connection_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) < 0) return true;  // a signal: look at everything
    if ((fds[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
    }
    return fds[0].revents != 0;
}

}  // namespace host
