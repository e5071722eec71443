// The frame writer: every frame written whole under its name, in order, none after one that failed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/offline/frame_writer.h"

namespace {

namespace fs = std::filesystem;

class FrameWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("frame_writer_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(int n) const { return (dir_ / ("frame_" + std::to_string(n) + ".png")).string(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_;
};

// Bytes standing for frame n's PNG, made slowly for the first frames so that later ones are
// made before them.
host::FrameWriter::Encode encoder(int n, bool made = true) {
    return [n, made](std::vector<std::uint8_t>& png) {
        if (n < 3) std::this_thread::sleep_for(std::chrono::milliseconds(20 * (3 - n)));
        const std::string text = "picture " + std::to_string(n);
        png.assign(text.begin(), text.end());
        return made;
    };
}

// Each test runs with encoder threads and with none (a build without threads writes in line).
constexpr unsigned EncoderCounts[] = {3, 0};
// The bytes each test picture stands for.
constexpr std::size_t Held = 1000;

// A head before the bytes made, where a frame has one.
host::FrameWriter::Head head(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

TEST_F(FrameWriterTest, WritesEachFrameWholeWithItsOwnPngOrTheOneBefore) {
    for (const unsigned encoders : EncoderCounts) {
        SCOPED_TRACE(std::to_string(encoders) + " encoders");
        SetUp();
        host::FrameWriter writer(encoders);
        // 0, 1, 1, 1, 4, 4, 6, ... : every third frame new, the others again the one before, of
        // those every second under a head of its own; the new ones with a head or without.
        std::vector<std::string> expected;
        std::string made;
        for (int n = 0; n < 40; ++n) {
            const std::string own = "head " + std::to_string(n) + ": ";
            if (n % 3 == 0 || n == 1) {
                made = "picture " + std::to_string(n);
                if (n % 2 == 0) {
                    writer.add(path(n), encoder(n), Held, head(own));
                    expected.push_back(own + made);
                } else {
                    writer.add(path(n), encoder(n), Held);
                    expected.push_back(made);
                }
            } else if (n % 2 == 0) {
                writer.add_again(path(n), head(own));
                expected.push_back(own + made);
            } else {
                writer.add_again(path(n));
                expected.push_back(expected.back());
            }
        }
        std::string failed_path;
        std::string why;
        ASSERT_TRUE(writer.finish(failed_path, why)) << failed_path << ": " << why;
        EXPECT_EQ(names().size(), 40u) << "no temporary left";
        for (int n = 0; n < 40; ++n) EXPECT_EQ(slurp(path(n)), expected[static_cast<std::size_t>(n)]) << n;
    }
}

// A frame that cannot be made or written is named with its reason, and no frame after it is
// written, though the frames after it were added, and made, before it failed.
TEST_F(FrameWriterTest, WritesNoFrameAfterOneThatFailed) {
    struct Case {
        bool encode_fails;  // else its name is a folder
        const char* reason;
    };
    for (const unsigned encoders : EncoderCounts)
    for (const Case c : {Case{true, "the picture could not be encoded"}, Case{false, "Is a directory"}}) {
        SCOPED_TRACE(std::string(c.reason) + ", " + std::to_string(encoders) + " encoders");
        SetUp();
        {
            host::FrameWriter writer(encoders);
            constexpr int Failing = 2;
            if (!c.encode_fails) fs::create_directories(path(Failing));
            for (int n = 0; n < 10; ++n) writer.add(path(n), encoder(n, !(c.encode_fails && n == Failing)), Held);
            std::string failed_path;
            std::string why;
            EXPECT_FALSE(writer.finish(failed_path, why));
            EXPECT_EQ(failed_path, path(Failing));
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            std::string again_path;
            EXPECT_TRUE(writer.failed(again_path, why));
            EXPECT_EQ(again_path, path(Failing));
            // Nothing more is taken once a frame failed.
            writer.add(path(10), encoder(10), Held);
            writer.add_again(path(11));
        }
        std::vector<std::string> left = {"frame_0.png", "frame_1.png"};
        if (!c.encode_fails) left.push_back("frame_2.png");  // the folder
        EXPECT_EQ(names(), left);
    }
}

// The pictures waiting hold no more than the budget: with the encoder held up, adding waits
// once the next would go over it, and goes on when the pictures are made and written. A
// picture larger than the whole budget goes alone.
TEST_F(FrameWriterTest, AddingWaitsWhileThePicturesWaitingHoldTheBudget) {
    std::atomic<bool> go{false};
    const auto held_up = [&](int n) {
        return [&go, n](std::vector<std::uint8_t>& png) {
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::string text = "picture " + std::to_string(n);
            png.assign(text.begin(), text.end());
            return true;
        };
    };
    host::FrameWriter writer(1, 4 * Held);
    std::atomic<int> added{0};
    std::thread run([&] {
        for (int n = 0; n < 6; ++n) {
            writer.add(path(n), held_up(n), Held);
            ++added;
        }
        writer.add(path(6), held_up(6), 10 * Held);
        ++added;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(added, 4);
    go = true;
    run.join();
    EXPECT_EQ(added, 7);
    std::string failed_path;
    std::string why;
    ASSERT_TRUE(writer.finish(failed_path, why)) << failed_path << ": " << why;
    for (int n = 0; n < 7; ++n) EXPECT_EQ(slurp(path(n)), "picture " + std::to_string(n)) << n;
}

}  // namespace
