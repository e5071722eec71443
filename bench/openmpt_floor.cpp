// openmpt_floor: libopenmpt alone rendering a song for a length, the floor of a headless run.
//   openmpt_floor MODULE SECONDS [--muted]
// With --muted every channel is muted and one channel of floats is read, as a run that nobody
// hears reads its music; without it, 16-bit stereo with the same interpolation as the kit's.
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr std::size_t Chunk = 4096;
constexpr int LinearInterpolation = 2;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: openmpt_floor MODULE SECONDS [--muted]\n");
        return 2;
    }
    const bool muted = argc > 3 && std::strcmp(argv[3], "--muted") == 0;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty()) {
        std::fprintf(stderr, "openmpt_floor: cannot read %s\n", argv[1]);
        return 1;
    }
    const auto frames = static_cast<std::size_t>(std::atof(argv[2]) * Rate);
    try {
        openmpt::module_ext module(bytes, std::clog, {{"dither", "0"}});
        module.set_repeat_count(-1);
        double sum = 0.0;  // read, so that the render cannot be left out
        if (muted) {
            auto* interactive = static_cast<openmpt::ext::interactive*>(module.get_interface(openmpt::ext::interactive_id));
            for (std::int32_t c = 0; c < module.get_num_channels(); ++c) interactive->set_channel_mute_status(c, true);
            std::vector<float> buffer(Chunk);
            for (std::size_t done = 0; done < frames;) {
                const std::size_t n = module.read(Rate, std::min(Chunk, frames - done), buffer.data());
                if (n == 0) break;
                sum += buffer[0];
                done += n;
            }
        } else {
            module.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, LinearInterpolation);
            std::vector<std::int16_t> buffer(2 * Chunk);
            for (std::size_t done = 0; done < frames;) {
                const std::size_t n = module.read_interleaved_stereo(Rate, std::min(Chunk, frames - done), buffer.data());
                if (n == 0) break;
                sum += buffer[0];
                done += n;
            }
        }
        return sum == 12345.678 ? 3 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "openmpt_floor: %s\n", e.what());
        return 1;
    }
}
