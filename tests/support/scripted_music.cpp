// The scripted back end of the unit tests.
#include "tests/support/scripted_music.h"

#include "machine/clock.h"
#include "machine/host.h"

namespace test_support {

namespace {

// Answers a music position query by calling the installed function with the current virtual time,
// or with 0 when there is none; it plays and shows nothing. One static instance serves every call
// of set_scripted_music, so a new function replaces the one before.
class ScriptedBackend final : public machine::Host {
public:
    std::function<std::uint16_t(std::uint64_t)> position;
    void sync(std::uint64_t) override {}
    bool open_audio() override { return true; }
    int sample_rate() const override { return 44100; }
    void attach_music(machine::CardPlayer*) override {}
    std::uint16_t music_position() override { return position ? position(machine::now_ps()) : 0; }
    void close_audio() override {}
    void wait_key() override { machine::charge(machine::PicosPerSecond); }
    void finish(int) override {}
};

ScriptedBackend g_scripted;

}  // namespace

void set_scripted_music(std::function<std::uint16_t(std::uint64_t)> position) {
    g_scripted.position = std::move(position);
    machine::set_host(&g_scripted);
}

void clear_scripted_music() {
    // Dropping the function also releases whatever it captured.
    g_scripted.position = nullptr;
    machine::set_host(nullptr);
}

}  // namespace test_support
