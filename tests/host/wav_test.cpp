// The WAV writer: a header any player reads, the frames as given, the sizes patched at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/wav.h"

namespace {

// Checks the writer from outside: each test that gets a file reads it back whole and compares raw
// bytes at fixed offsets, with samples starting at byte 44. The file is read only after the writer
// has been closed or destroyed, because the sizes at offsets 4 and 40 are final only then. The
// fixture gives each test its own path and removes the file afterwards.
std::vector<std::uint8_t> slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a little-endian value from its highest byte down, so the host's byte order plays no part:
// 22 56 (hex) gives 0x56, then 0x5622 = 22050. At most four bytes fit, and the caller must keep at
// + bytes within the buffer.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

class WavWriterTest : public ::testing::Test {
protected:
    std::filesystem::path path_ = std::filesystem::path(::testing::TempDir()) /
                                  (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav");
    // Removing a path that was never created is no error, so this also suits the test whose open
    // fails.
    void TearDown() override { std::filesystem::remove(path_); }
};

TEST_F(WavWriterTest, WritesHeaderAndFramesInOrder) {
    const std::vector<std::int16_t> first{1, -1, 0x1234, -32768};
    const std::vector<std::int16_t> second{32767, 0x0102};
    host::WavWriter wav;
    ASSERT_TRUE(wav.open(path_.string(), 22050));
    EXPECT_TRUE(wav.is_open());
    // The count is in frames, not samples: 2 stereo frames use all four values.
    wav.write(first.data(), 2);
    wav.write(second.data(), 1);
    EXPECT_TRUE(wav.close());
    EXPECT_FALSE(wav.is_open());

    const auto b = slurp(path_);
    // Fatal on a mismatch, since the reads below index the buffer unchecked.
    ASSERT_EQ(b.size(), 44u + 3 * 4);
    EXPECT_EQ(tag(b, 0), "RIFF");
    EXPECT_EQ(le(b, 4, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(le(b, 16, 4), 16u);
    EXPECT_EQ(le(b, 20, 2), 1u);  // PCM
    EXPECT_EQ(le(b, 22, 2), 2u);  // channels
    EXPECT_EQ(le(b, 24, 4), 22050u);
    EXPECT_EQ(le(b, 28, 4), 22050u * 4);
    EXPECT_EQ(le(b, 32, 2), 4u);
    EXPECT_EQ(le(b, 34, 2), 16u);
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(le(b, 40, 4), 12u);
    std::vector<std::int16_t> samples;
    // The cast restores the sign: bytes FF FF read as 65535 and become -1.
    for (std::size_t at = 44; at < b.size(); at += 2) samples.push_back(static_cast<std::int16_t>(le(b, at, 2)));
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, -1, 0x1234, -32768, 32767, 0x0102}));
}

TEST_F(WavWriterTest, WritesAnEightBitCardsMonoAsUnsignedBytes) {
    // Samples on the 8-bit levels, as an 8-bit card plays them: the high byte, offset to 128.
    const std::vector<std::int16_t> frames{0, -32768, 32512, 256, -256};
    host::WavWriter wav;
    ASSERT_TRUE(wav.open(path_.string(), 22222, 1, 8));
    wav.write(frames.data(), frames.size());
    EXPECT_TRUE(wav.close());
    const auto b = slurp(path_);
    ASSERT_EQ(b.size(), 44u + frames.size());
    EXPECT_EQ(le(b, 22, 2), 1u);  // channels
    EXPECT_EQ(le(b, 24, 4), 22222u);
    EXPECT_EQ(le(b, 28, 4), 22222u);  // bytes a second
    EXPECT_EQ(le(b, 32, 2), 1u);      // bytes a frame
    EXPECT_EQ(le(b, 34, 2), 8u);
    EXPECT_EQ(le(b, 40, 4), frames.size());
    // For example, 32512 is 0x7F00, so 127 + 128 = 255, while -256 has high byte -1 and gives 127.
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 44, b.end()), (std::vector<std::uint8_t>{128, 0, 255, 129, 127}));
    EXPECT_FALSE(wav.open(path_.string(), 22222, 3, 16)) << "no such layout";
    EXPECT_FALSE(wav.open(path_.string(), 22222, 2, 12)) << "no such depth";
}

TEST_F(WavWriterTest, LargeWritesAndCloseOnDestruction) {
    // More frames than the writer converts at once, and no explicit close.
    constexpr std::size_t Frames = 5000;
    std::vector<std::int16_t> frames(Frames * 2);
    // Values past 32767 wrap to 16 bits: the last, 9999 * 7 = 69993, is stored as 4457.
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::int16_t>(i * 7);
    {
        // The inner scope destroys the writer before the file is read.
        host::WavWriter wav;
        ASSERT_TRUE(wav.open(path_.string(), 44100));
        wav.write(frames.data(), Frames);
    }
    const auto b = slurp(path_);
    ASSERT_EQ(b.size(), 44 + Frames * 4);
    EXPECT_EQ(le(b, 40, 4), Frames * 4);
    EXPECT_EQ(le(b, 4, 4), 36 + Frames * 4);
    // The last sample sits at 44 + 2 * 9999 = 20042, the final two bytes of the file.
    EXPECT_EQ(static_cast<std::int16_t>(le(b, 44 + 2 * (frames.size() - 1), 2)), frames.back());
}

TEST_F(WavWriterTest, ReportsAPathThatCannotBeWritten) {
    host::WavWriter wav;
    // The parent directories do not exist, so the file cannot be created.
    EXPECT_FALSE(wav.open((path_ / "no" / "such" / "dir.wav").string(), 44100));
    EXPECT_FALSE(wav.is_open());
    EXPECT_FALSE(wav.close());
}

}  // namespace
