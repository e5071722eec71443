// The spectrum of a sound, averaged over its length, and where its energy ends.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace test_support {

// In place, the length a power of two.
inline void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// The power in each of window / 2 bands from 0 Hz to half the rate, summed over Hann-windowed
// pieces of one channel of interleaved frames.
inline std::vector<double> power_spectrum(std::span<const std::int16_t> interleaved, std::size_t channels,
                                          std::size_t channel, std::size_t window = 4096) {
    std::vector<double> power(window / 2, 0.0);
    const std::size_t frames = interleaved.size() / channels;
    std::vector<std::complex<double>> piece(window);
    for (std::size_t at = 0; at + window <= frames; at += window / 2) {
        for (std::size_t i = 0; i < window; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / window);
            piece[i] = hann * interleaved[(at + i) * channels + channel];
        }
        fft(piece);
        for (std::size_t k = 0; k < window / 2; ++k) power[k] += std::norm(piece[k]);
    }
    return power;
}

// The frequency above which every band lies more than `below_db` under the strongest.
inline double upper_limit_hz(const std::vector<double>& power, double rate, double below_db = 60.0) {
    const double peak = *std::max_element(power.begin(), power.end());
    const double floor = peak * std::pow(10.0, -below_db / 10.0);
    std::size_t last = 0;
    for (std::size_t k = 0; k < power.size(); ++k)
        if (power[k] >= floor) last = k;
    return static_cast<double>(last + 1) * rate / (2.0 * static_cast<double>(power.size()));
}

}  // namespace test_support
