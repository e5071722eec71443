// The window as a module: a headless run loads none of the window's and the sound's
// libraries, a window run opens the module beside its program, and one without it says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

const char* const WindowLibraries[] = {"libSDL2", "libpulse", "libX11", "libwayland", "libasound"};

bool module_built() { return e2e::fs::exists(e2e::bin("libdemo_window.so")); }

// The libraries a command line's program loaded, as the dynamic loader tells them.
struct Loaded {
    e2e::Result result;
    std::string libraries;
};

Loaded run_watching_loads(const std::string& command_line, const e2e::fs::path& scratch) {
    const auto log = scratch / "loads";
    Loaded loaded;
    // No display to open a window on, so that a window run ends at once, the module loaded.
    loaded.result = e2e::run("env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=files LD_DEBUG_OUTPUT='" + log.string() +
                                 "' " + command_line,
                             scratch);
    for (const auto& entry : e2e::fs::directory_iterator(scratch))
        if (entry.path().filename().string().rfind("loads", 0) == 0) loaded.libraries += e2e::slurp(entry.path());
    return loaded;
}

TEST(WindowModule, OnlyAWindowRunLoadsTheWindowsLibraries) {
    if (!module_built()) GTEST_SKIP() << "built with the window linked in (DEMO_WINDOW_MODULE=OFF)";
    e2e::TempDir dir("window_module");
    const std::string data = " --data '" + std::string(DEMO_DATA_DIR) + "'";
    struct Case {
        std::string command_line;
        bool window;
    };
    const std::vector<Case> cases = {
        {e2e::bin("chapter1") + " --version", false},
        {e2e::bin("chapter1") + data + " --headless --trace t.jsonl", false},
        {e2e::bin("demo-player") + data + " --headless --audio-out p.wav --start 9", false},
        // Each program opens the module with every symbol bound: what the module takes from
        // the program, the program holds.
        {e2e::bin("chapter1") + data, true},
        {e2e::bin("chapter2") + data, true},
        {e2e::bin("chapter3") + data, true},
        {e2e::bin("demo-player") + data, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command_line);
        const auto scratch = dir.path / std::to_string(&c - cases.data());
        e2e::fs::create_directories(scratch);
        const Loaded loaded = run_watching_loads("sh -c \"cd '" + scratch.string() + "' && " + c.command_line + "\"", scratch);
        ASSERT_FALSE(loaded.libraries.empty()) << "the loader said nothing";
        if (c.window) {
            EXPECT_EQ(loaded.result.code, 1);
            EXPECT_NE(loaded.result.err.find("no display to open a window on"), std::string::npos) << loaded.result.err;
            EXPECT_NE(loaded.libraries.find("libdemo_window.so"), std::string::npos);
            EXPECT_NE(loaded.libraries.find("libSDL2"), std::string::npos);
        } else {
            EXPECT_EQ(loaded.result.code, 0) << loaded.result.err;
            for (const char* library : WindowLibraries)
                EXPECT_EQ(loaded.libraries.find(library), std::string::npos) << library << " loaded";
        }
    }
}

// A program copied away from its module, or beside a file that is none, says which and how
// to play without it; neither is a crash.
TEST(WindowModule, AMissingOrBrokenModuleIsAMessageAndAFailedRun) {
    if (!module_built()) GTEST_SKIP() << "built with the window linked in (DEMO_WINDOW_MODULE=OFF)";
    e2e::TempDir dir("window_module_missing");
    const auto lone = dir.path / "bin";
    e2e::fs::create_directories(lone);
    e2e::fs::copy_file(e2e::bin("chapter1"), lone / "chapter1");
    const std::string program = "'" + (lone / "chapter1").string() + "' --data '" + std::string(DEMO_DATA_DIR) + "'";

    auto r = e2e::run(program, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no window module (libdemo_window.so) at " + (lone / "libdemo_window.so").string()),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;

    std::ofstream(lone / "libdemo_window.so") << "not a library";
    r = e2e::run(program, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the window module does not load"), std::string::npos) << r.err;

    // Headless, the program needs no module at all.
    e2e::fs::remove(lone / "libdemo_window.so");
    r = e2e::run(program + " --headless --start 9", dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
