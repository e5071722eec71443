// A WAV file of PCM, written as it goes, its sizes filled in at close.
#include "host/wav.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <limits>

#include "machine/stop.h"
#include "os/files.h"

namespace host {

namespace {

constexpr std::uint16_t PcmFormat = 1;
// An 8-bit WAV sample is unsigned, its silence at the middle level.
constexpr int EightBitMiddle = 128;
constexpr std::uint32_t FmtChunkBytes = 16;
constexpr std::size_t HeaderBytes = 44;
// Where the two sizes sit that are known only at the end.
constexpr long RiffSizeOffset = 4;
constexpr long DataSizeOffset = 40;
// The RIFF size counts everything after its own field: "WAVE", the fmt chunk, the data header.
constexpr std::uint32_t RiffOverhead = HeaderBytes - 8;
// Frames converted per fwrite, to keep the byte order explicit without a large buffer.
constexpr std::size_t ChunkFrames = 1024;
// A run's music is tens of megabytes: written in large pieces, not stdio's 4 KB ones.
constexpr std::size_t FileBufferBytes = 256 * 1024;
constexpr std::size_t MaxBlockAlign = 4;

void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* at, std::uint32_t v) {
    put16(at, static_cast<std::uint16_t>(v));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

void put_tag(std::uint8_t* at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(tag[i]);
}

// A RIFF size field has 32 bits; a longer recording keeps its data and claims the most it can.
std::uint32_t data_bytes(std::uint64_t frames, std::uint16_t block_align) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max() - RiffOverhead;
    const std::uint64_t bytes = frames * block_align;
    return static_cast<std::uint32_t>(bytes < most ? bytes : most / block_align * block_align);
}

std::array<std::uint8_t, HeaderBytes> header(int sample_rate, std::uint16_t channels, std::uint16_t bits,
                                             std::uint64_t frames) {
    std::array<std::uint8_t, HeaderBytes> h{};
    const std::uint32_t rate = static_cast<std::uint32_t>(sample_rate);
    const auto block_align = static_cast<std::uint16_t>(channels * bits / 8);
    const std::uint32_t data = data_bytes(frames, block_align);
    put_tag(&h[0], "RIFF");
    put32(&h[RiffSizeOffset], data + RiffOverhead);
    put_tag(&h[8], "WAVE");
    put_tag(&h[12], "fmt ");
    put32(&h[16], FmtChunkBytes);
    put16(&h[20], PcmFormat);
    put16(&h[22], channels);
    put32(&h[24], rate);
    put32(&h[28], rate * block_align);
    put16(&h[32], block_align);
    put16(&h[34], bits);
    put_tag(&h[36], "data");
    put32(&h[DataSizeOffset], data);
    return h;
}

bool stop_asked() { return machine::stop_signal() != 0; }

}  // namespace

void WavWriter::fail() {
    if (!failed_) error_ = errno;
    failed_ = true;
}

WavWriter::~WavWriter() {
    if (file_) close();
}

bool WavWriter::open(const std::string& path, int sample_rate, int channels, int bits, const std::function<void()>& waiting) {
    if (file_) close();
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return false;
    channels_ = static_cast<std::uint16_t>(channels);
    bits_ = static_cast<std::uint16_t>(bits);
    return start(os::open_for_writing_unless_stopped(path, stop_asked, waiting), sample_rate);
}

bool WavWriter::open_standard_output(int sample_rate, int channels, int bits) {
    if (file_) close();
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return false;
    channels_ = static_cast<std::uint16_t>(channels);
    bits_ = static_cast<std::uint16_t>(bits);
    return start(os::open_standard_output(), sample_rate);
}

bool WavWriter::start(std::FILE* file, int sample_rate) {
    frames_ = 0;
    failed_ = false;
    error_ = 0;
    file_ = file;
    if (!file_) {
        error_ = errno;
        return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, FileBufferBytes);
    stream_ = std::fseek(file_, 0, SEEK_CUR) != 0;
    // Sizes of zero until close: a file cut short by a crash still says what it holds.
    const auto h = header(sample_rate, channels_, bits_, stream_ ? std::numeric_limits<std::uint64_t>::max() / 8 : 0);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) fail();
    return !failed_;
}

void WavWriter::write(const std::int16_t* interleaved, std::size_t frames) {
    if (!file_ || failed_) return;
    // 16-bit samples are little-endian in the file as in memory here: written as they are.
    if (std::endian::native == std::endian::little && bits_ == 16) {
        if (std::fwrite(interleaved, sizeof(std::int16_t) * channels_, frames, file_) != frames) {
            fail();
            return;
        }
        frames_ += frames;
        return;
    }
    std::array<std::uint8_t, ChunkFrames * MaxBlockAlign> bytes;
    const std::size_t block_align = channels_ * bits_ / 8;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, ChunkFrames);
        for (std::size_t i = 0; i < n * channels_; ++i) {
            const std::int16_t sample = interleaved[done * channels_ + i];
            if (bits_ == 8)
                bytes[i] = static_cast<std::uint8_t>((sample >> 8) + EightBitMiddle);
            else
                put16(&bytes[2 * i], static_cast<std::uint16_t>(sample));
        }
        if (std::fwrite(bytes.data(), block_align, n, file_) != n) {
            fail();
            return;
        }
        done += n;
        frames_ += n;
    }
}

bool WavWriter::close() {
    if (!file_) return false;
    if (stream_) {
        if (std::fclose(file_) != 0) fail();
        file_ = nullptr;
        return !failed_;
    }
    std::array<std::uint8_t, 4> field;
    const std::uint32_t data = data_bytes(frames_, static_cast<std::uint16_t>(channels_ * bits_ / 8));
    put32(field.data(), data + RiffOverhead);
    if (std::fseek(file_, RiffSizeOffset, SEEK_SET) != 0 || std::fwrite(field.data(), 1, 4, file_) != 4) fail();
    put32(field.data(), data);
    if (std::fseek(file_, DataSizeOffset, SEEK_SET) != 0 || std::fwrite(field.data(), 1, 4, file_) != 4) fail();
    if (std::fclose(file_) != 0) fail();
    file_ = nullptr;
    return !failed_;
}

}  // namespace host
