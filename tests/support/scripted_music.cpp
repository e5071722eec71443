// The scripted back end of the unit tests.
#include "tests/support/scripted_music.h"

#include "platform/backend.h"
#include "platform/machine.h"

namespace test_support {

namespace {

class ScriptedBackend final : public platform::Backend {
public:
    std::function<std::uint16_t(std::uint64_t)> position;
    void sync(std::uint64_t) override {}
    bool open_audio() override { return true; }
    int sample_rate() const override { return 44100; }
    void attach_music(platform::CardPlayer*) override {}
    std::uint16_t music_position() override { return position ? position(platform::now_ps()) : 0; }
    void close_audio() override {}
    void wait_key() override { platform::charge(platform::PicosPerSecond); }
    void finish(int) override {}
};

ScriptedBackend g_scripted;

}  // namespace

void set_scripted_music(std::function<std::uint16_t(std::uint64_t)> position) {
    g_scripted.position = std::move(position);
    platform::set_backend(&g_scripted);
}

void clear_scripted_music() {
    g_scripted.position = nullptr;
    platform::set_backend(nullptr);
}

}  // namespace test_support
