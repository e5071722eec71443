// A clean machine for each runtime test: display, buffers, clock and a scripted music.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "runtime/palette.h"
#include "tests/support/display_access.h"
#include "tests/support/scripted_music.h"

namespace runtime_test {

// The machine and the runtime buffers are global, so each test puts them back first. Music reads 0
// until a test calls script_music, and TearDown removes the script so that it can't reach the next
// test.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::set_machine_profile(machine::MachineProfile{}, 1.0);
        machine::reset_clock();
        machine::reset_display();
        runtime::reset_palettes_and_buffer();
        test_support::set_scripted_music([](std::uint64_t) -> std::uint16_t { return 0; });
    }
    void TearDown() override { test_support::clear_scripted_music(); }

    static void script_music(std::function<std::uint16_t(std::uint64_t)> f) {
        test_support::set_scripted_music(std::move(f));
    }
};

// The same, with a data folder of its own that the test fills with files.
class DataFolderTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The test's name and the process id keep test processes running side by side out of each
        // other's folders.
        folder_ = std::filesystem::temp_directory_path() /
                  (::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string("_") +
                   std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        machine::set_data_directory(folder_.string());
    }
    void TearDown() override {
        machine::set_data_directory("");
        // remove_all deletes symbolic links themselves and not what they point to, so tests may
        // link to files outside the folder.
        std::filesystem::remove_all(folder_);
        MachineTest::TearDown();
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // The stream is a temporary that closes at the end of this statement, so the bytes can be
        // read as soon as write returns. A file of the same name is replaced.
        std::ofstream(folder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path folder_;
};

}  // namespace runtime_test
