// A host with no sound, no keys and nothing to show: the machine's tests that watch only the
// sync points (or nothing at all) take it and override sync.
#pragma once

#include <cstdint>

#include "machine/host.h"

namespace test_support {

class SilentHost : public machine::Host {
public:
    void sync(std::uint64_t) override {}
    bool open_audio() override { return false; }
    int sample_rate() const override { return 44100; }
    void attach_music(machine::CardPlayer*) override {}
    std::uint16_t music_position() override { return 0; }
    void close_audio() override {}
    void wait_key() override {}
    void finish(int) override {}
};

}  // namespace test_support
