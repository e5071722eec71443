// Presenting without a display: choosing the path, placing the picture.
#include "host/options.h"
#include "host/sdl/presenter.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace host {

using namespace machine;
namespace {

// Tables of inputs and expected answers check three decisions taken before anything is shown:
// which path the environment's value forces, whether an OpenGL renderer's name means drawing on
// the CPU, and where the picture lies in the output. The tests call plain functions with plain
// values, so they need no window and share no state.
TEST(PresentPath, TheEnvironmentForcesAPathOnlyByItsExactName) {
    struct Case {
        const char* value;
        PresentPath path;
    };
    // A null value stands for an unset variable and must be accepted. Near misses fall back to the
    // automatic choice: "Surface " differs by its capital and its trailing space.
    const Case cases[] = {
        {nullptr, PresentPath::Automatic}, {"", PresentPath::Automatic},       {"gpu", PresentPath::Gpu},
        {"surface", PresentPath::Surface}, {"opengl", PresentPath::Automatic}, {"Surface ", PresentPath::Automatic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(present_path_from_environment(c.value), c.path) << (c.value ? c.value : "(unset)");
}

TEST(PresentPath, KnowsOpenGlDoneOnTheCpuFromTheRealThing) {
    struct Case {
        const char* gl_renderer;
        bool software;
    };
    // The telling name may sit inside another, as llvmpipe does in the zink line, so the whole
    // string counts. "LLVM" alone must not decide, and an empty name is not taken for software.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits))", true},
        {"Google SwiftShader", true},
        {"GDI Generic", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"Apple Software Renderer", true},
        // A real GPU whose driver is built with LLVM is no software renderer.
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 630 (CFL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"Apple M1", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_software_gl(c.gl_renderer), c.software) << c.gl_renderer;
}

TEST(PlacePicture, KeepsTheShapeAndCentresIt) {
    struct Case {
        int source_w, source_h, out_w, out_h;
        Aspect aspect;
        bool integer;
        Placement expected;
    };
    // At 4:3 the source's own size drops out: in 1920x1080 the height gives 1080 * 4 / 3 = 1440
    // wide, leaving 240 on each side. Square pixels keep 320x200, three times over in 960x720,
    // with 60 above and below. Whole multiples at 4:3 count from 320x240: 1000x700 holds two,
    // 640x480, placed at (180, 110).
    const Case cases[] = {
        {320, 200, 960, 720, Aspect::FourThree, false, {0, 0, 960, 720}},
        {720, 400, 960, 720, Aspect::FourThree, false, {0, 0, 960, 720}},
        {320, 200, 1920, 1080, Aspect::FourThree, false, {240, 0, 1440, 1080}},
        {320, 200, 960, 720, Aspect::Square, false, {0, 60, 960, 600}},
        {320, 200, 1000, 700, Aspect::Square, true, {20, 50, 960, 600}},
        {320, 200, 1000, 700, Aspect::FourThree, true, {180, 110, 640, 480}},
        // Smaller than one whole multiple: scaled down to fit rather than cut off.
        {320, 200, 200, 150, Aspect::FourThree, true, {0, 0, 200, 150}},
    };
    for (const Case& c : cases) {
        const Placement p = place_picture(c.source_w, c.source_h, c.out_w, c.out_h, c.aspect, c.integer);
        EXPECT_EQ(p.x, c.expected.x) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(p.y, c.expected.y) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(p.width, c.expected.width) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(p.height, c.expected.height) << c.out_w << "x" << c.out_h;
    }
}

}  // namespace
}  // namespace host
