// A WAV file of PCM, written as it goes, its sizes filled in at close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace host {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // 16-bit stereo unless told: one or two channels of 16-bit, or 8-bit unsigned samples. A
    // FIFO without a reader is waited for (waiting, when given, is told once), until a stop
    // signal comes (the open fails with EINTR).
    bool open(const std::string& path, int sample_rate, int channels = 2, int bits = 16,
              const std::function<void()>& waiting = {});
    // The same on the program's standard output.
    bool open_standard_output(int sample_rate, int channels = 2, int bits = 16);
    // Appends interleaved frames of the channels opened, each sample given as 16 bits; 8-bit
    // keeps the high byte, as an 8-bit card's DAC takes it.
    void write(const std::int16_t* interleaved, std::size_t frames);
    // Patches the header with the final sizes (a stream's header claims the most a WAV holds,
    // as streaming writers do: its reader stops where it ends); false if anything failed.
    bool close();
    bool is_open() const { return file_ != nullptr; }
    // A write has failed: the file will not be whole.
    bool failed() const { return failed_; }
    // The errno of the open or of the first write that failed, for the message; 0 for none.
    int error() const { return error_; }

private:
    bool start(std::FILE* file, int sample_rate);

    std::FILE* file_ = nullptr;
    bool stream_ = false;  // a pipe or a terminal: no going back to the header
    std::uint16_t channels_ = 2;
    std::uint16_t bits_ = 16;
    std::uint64_t frames_ = 0;
    bool failed_ = false;
    int error_ = 0;

    void fail();
};

}  // namespace host
