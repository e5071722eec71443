// A WAV file of 16-bit stereo PCM, written as it goes, its sizes filled in at close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path, int sample_rate);
    // Appends interleaved stereo frames.
    void write(const std::int16_t* interleaved, std::size_t frames);
    // Patches the header with the final sizes; false if anything failed on the way.
    bool close();
    bool is_open() const { return file_ != nullptr; }
    // A write has failed: the file will not be whole.
    bool failed() const { return failed_; }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t frames_ = 0;
    bool failed_ = false;
};

}  // namespace platform
