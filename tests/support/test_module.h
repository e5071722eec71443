// MOD modules written byte by byte for tests of the module player and the back ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

constexpr int Rows = 64;

struct Note {
    int sample = 0;
    int period = 0;
    int effect = 0;
    int param = 0;
};

// A module written byte by byte as a tracker saves it: 31 sample headers and a mark, or the
// older 15 sample headers and none. Sample 1 holds `sample`, played once without a loop.
struct TestModule {
    explicit TestModule(int pattern_count = 1, int channel_count = 4)
        : channels(channel_count), patterns(pattern_count, std::vector<Note>(Rows * channel_count)) {}

    Note& at(int pattern, int row, int channel) { return patterns[pattern][row * channels + channel]; }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> b(20, 'T');
        auto put16 = [&b](std::size_t v) {
            b.push_back(static_cast<std::uint8_t>(v >> 8));
            b.push_back(static_cast<std::uint8_t>(v));
        };
        for (int s = 0; s < (fifteen_samples ? 15 : 31); ++s) {
            b.insert(b.end(), 22, 0);
            const bool used = s == 0 && !sample.empty();
            put16(used ? sample.size() / 2 : 0);
            b.push_back(0);  // finetune
            b.push_back(used ? static_cast<std::uint8_t>(volume) : 0);
            put16(0);  // repeat start
            put16(1);  // repeat length of one word: no loop
        }
        b.push_back(static_cast<std::uint8_t>(orders.size()));
        b.push_back(static_cast<std::uint8_t>(restart));
        for (std::size_t i = 0; i < 128; ++i) b.push_back(static_cast<std::uint8_t>(i < orders.size() ? orders[i] : 0));
        if (!fifteen_samples) b.insert(b.end(), mark.begin(), mark.end());
        for (const auto& pattern : patterns)
            for (const Note& n : pattern) {
                b.push_back(static_cast<std::uint8_t>((n.sample & 0xF0) | (n.period >> 8)));
                b.push_back(static_cast<std::uint8_t>(n.period));
                b.push_back(static_cast<std::uint8_t>((n.sample & 0x0F) << 4 | n.effect));
                b.push_back(static_cast<std::uint8_t>(n.param));
            }
        // As trackers save a one-shot sample: Paula goes on repeating its first word.
        for (std::size_t i = 0; i < sample.size(); ++i) b.push_back(i < 2 ? 0 : static_cast<std::uint8_t>(sample[i]));
        return b;
    }

    int channels;
    std::vector<std::vector<Note>> patterns;
    std::vector<int> orders{0};
    int restart = 127;
    std::string mark = "M.K.";
    bool fifteen_samples = false;
    std::vector<std::int8_t> sample;
    int volume = 64;
};

// A square wave long enough to sound through several rows.
inline std::vector<std::int8_t> square(std::size_t length, int half_period = 16) {
    std::vector<std::int8_t> s(length);
    for (std::size_t i = 0; i < length; ++i) s[i] = (i / half_period) % 2 ? 100 : -100;
    return s;
}

// A note shorter than any row, which ends in silence so that the mixer has no step to smooth
// away after it. (Its first word is silent too, as the module writer makes it.)
inline std::vector<std::int8_t> blip() {
    constexpr std::size_t Length = 64;
    constexpr std::size_t SilentTail = 8;
    auto s = square(Length, 4);
    std::fill(s.end() - SilentTail, s.end(), std::int8_t{0});
    return s;
}

}  // namespace test_support
