// The window thread's sleep: until the display has news, another thread wakes it, or a deadline.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace host {

// On X11 the window thread sleeps on the display's connection and an eventfd of its own, so
// that the demo thread wakes it with one write instead of an event that goes out to the X
// server and back. Elsewhere it sleeps in SDL's own wait, woken by an event of its own type.
class WindowWait {
public:
    // SDL video must be up; the window's display connection is the one SDL reads events from.
    explicit WindowWait(SDL_Window* window);
    ~WindowWait();
    WindowWait(const WindowWait&) = delete;
    WindowWait& operator=(const WindowWait&) = delete;

    // Any thread: the next sleep (or the one going on) ends at once.
    void wake();
    // Window thread: returns when an SDL event may be waiting, wake() was called, or
    // timeout_ms passed. True when the display may have sent something: the caller then
    // has SDL read it (SDL_PumpEvents), which is a few system calls that a wake-up of the
    // demo thread's alone need not make.
    bool sleep(int timeout_ms);
    // The SDL event type that wake() posts where there is no display connection to sleep on
    // (0, no event's type, on X11); the window thread drops such events.
    std::uint32_t wake_event() const { return wake_event_; }

private:
    // SDL calls it for each event it queues: one pushed by another thread (a test standing in
    // for the user, a device plugged in) must end the sleep too.
    static int on_event(void* self, SDL_Event* event);

    void* display_ = nullptr;
    unsigned long window_thread_ = 0;  // the X display SDL uses, when it runs on X11
    int connection_ = -1;
    int wake_fd_ = -1;
    std::uint32_t wake_event_ = 0;
};

}  // namespace host
