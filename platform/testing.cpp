// The scripted back end of the unit tests.
#include "platform/testing.h"

#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/machine.h"

namespace platform {

namespace {

// Lets a test supply the music position as a function of the clock. set_scripted_music stores the
// function, installs the one static back end and sets kit_assume_playing; clear_scripted_music
// undoes all three. Whatever the function refers to must live until then.
class ScriptedBackend final : public Backend {
public:
    std::function<std::uint16_t(std::uint64_t)> position;
    void sync(std::uint64_t) override {}
    bool open_audio() override { return true; }
    int sample_rate() const override { return 44100; }
    void attach_music(ModulePlayer*) override {}
    std::uint16_t music_position() override { return position ? position(now_ps()) : 0; }
    void close_audio() override {}
    // Charges one second and returns, so a key wait cannot block a test.
    void wait_key() override { charge(PicosPerSecond); }
    void finish(int) override {}
};

ScriptedBackend g_scripted;

}  // namespace

void set_scripted_music(std::function<std::uint16_t(std::uint64_t)> position) {
    g_scripted.position = std::move(position);
    set_backend(&g_scripted);
    detail::kit_assume_playing = true;
}

void clear_scripted_music() {
    g_scripted.position = nullptr;
    set_backend(nullptr);
    detail::kit_assume_playing = false;
}

}  // namespace platform
