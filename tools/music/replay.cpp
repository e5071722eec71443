// The two replayers behind one shape: libopenmpt (the demo's own) and libxmp (a second opinion).
#include "tools/music/replay.h"

#include <cmath>
#include <map>
#include <memory>
#include <sstream>

#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

namespace tools {

namespace {

// Renders a module to 16-bit stereo through one of two libraries while noting the output frame at
// which rows start, so the two timings can be compared. Each replayer clears the caller's Replay,
// loads the module, then loops: render a piece, record a row if one began, append the samples,
// advance the frame count. A module that cannot be loaded or started gives false with the reason
// in why. compare_row_timing works on two finished results and measures times only while their row
// lists agree.
constexpr int StereoChannels = 2;
constexpr int BytesPerFrame = StereoChannels * 2;
constexpr int LinearInterpolation = 2;

// Both render loops test this limit before a piece, so the result can run slightly past it: 1
// second is 44100 frames, which libopenmpt covers in 2757 chunks of 16, or 44112 frames.
std::uint64_t frame_limit(double max_seconds) {
    return static_cast<std::uint64_t>(max_seconds * ReplayRate);
}

// Unwinds libxmp's three stages, whichever of them were reached.
struct XmpContext {
    xmp_context context = xmp_create_context();
    bool loaded = false;
    bool playing = false;
    XmpContext() = default;
    // A copy would free the same context a second time.
    XmpContext(const XmpContext&) = delete;
    XmpContext& operator=(const XmpContext&) = delete;
    // The player ends before its module is released, and the context goes last because both calls
    // need it. Each flag is set only once its stage has succeeded, so an early return undoes just
    // what was done.
    ~XmpContext() {
        if (context == nullptr) return;
        if (playing) xmp_end_player(context);
        if (loaded) xmp_release_module(context);
        xmp_free_context(context);
    }
};

}  // namespace

bool replay_openmpt(std::span<const std::uint8_t> file, double max_seconds, Replay& replay,
                    std::string& why) {
    replay = Replay{};
    std::unique_ptr<openmpt::module> mod;
    std::ostringstream log;
    try {
        // Rendered as the demo's own player renders (machine/module_player.cpp), so the
        // levels measured here are the ones heard.
        mod = std::make_unique<openmpt::module>(
            file.data(), file.size(), log,
            std::map<std::string, std::string>{{"dither", "0"}, {"render.resampler.emulate_amiga", "0"}});
        mod->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, LinearInterpolation);
        mod->ctl_set_text("play.at_end", "stop");
    } catch (const std::exception& e) {
        why = std::string("libopenmpt: ") + e.what();
        return false;
    }
    replay.type = mod->get_metadata("type");
    const std::uint64_t limit = frame_limit(max_seconds);
    std::vector<std::int16_t> chunk(ReplayChunkFrames * StereoChannels);
    // -1 matches no real position, so the first full chunk records a row at frame 0.
    int order = -1;
    int row = -1;
    std::uint64_t frame = 0;
    while (frame < limit) {
        const std::size_t got = mod->read_interleaved_stereo(ReplayRate, ReplayChunkFrames, chunk.data());
        if (got == 0) break;
        // A short read is the song's end; the position it leaves is already the restart.
        const bool end = got < ReplayChunkFrames;
        if (!end && (mod->get_current_order() != order || mod->get_current_row() != row)) {
            order = mod->get_current_order();
            row = mod->get_current_row();
            // The position is read after the chunk is rendered but stamped with the chunk's first
            // frame; 16 frames are about 0.36 ms.
            replay.rows.push_back({frame, order, row});
        }
        replay.samples.insert(replay.samples.end(), chunk.begin(),
                              chunk.begin() + static_cast<std::ptrdiff_t>(got * StereoChannels));
        frame += got;
    }
    return true;
}

bool replay_xmp(std::span<const std::uint8_t> file, double max_seconds, Replay& replay,
                std::string& why) {
    replay = Replay{};
    XmpContext xmp;
    if (xmp.context == nullptr) {
        why = "libxmp cannot make a player";
        return false;
    }
    if (xmp_load_module_from_memory(xmp.context, file.data(),
                                    static_cast<long>(file.size())) != 0) {
        why = "libxmp cannot load the module";
        return false;
    }
    xmp.loaded = true;
    xmp_module_info info;
    xmp_get_module_info(xmp.context, &info);
    // Copied into a string because the module goes away with xmp on return.
    replay.type = info.mod->type;
    if (xmp_start_player(xmp.context, ReplayRate, 0) != 0) {
        why = "libxmp cannot start playing";
        return false;
    }
    xmp.playing = true;
    const std::uint64_t limit = frame_limit(max_seconds);
    std::uint64_t frame = 0;
    while (frame < limit && xmp_play_frame(xmp.context) == 0) {
        xmp_frame_info fi;
        xmp_get_frame_info(xmp.context, &fi);
        // Tested before anything is stored, so the tick that begins the repeat adds neither a row
        // nor samples.
        if (fi.loop_count > 0) break;
        if (fi.frame == 0) replay.rows.push_back({frame, fi.pos, fi.row});
        const auto* pcm = static_cast<const std::int16_t*>(fi.buffer);
        // The buffer size is in bytes: 3528 bytes are 882 frames, or 1764 samples.
        const auto frames = static_cast<std::size_t>(fi.buffer_size / BytesPerFrame);
        replay.samples.insert(replay.samples.end(), pcm, pcm + frames * StereoChannels);
        frame += frames;
    }
    return true;
}

bool compare_row_timing(const Replay& a, const Replay& b, double& worst_ms, std::string& why) {
    worst_ms = 0.0;
    if (a.rows.size() != b.rows.size()) {
        why = std::to_string(a.rows.size()) + " rows against " + std::to_string(b.rows.size());
        return false;
    }
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        const ReplayRow& x = a.rows[i];
        const ReplayRow& y = b.rows[i];
        if (x.order != y.order || x.row != y.row) {
            why = "row " + std::to_string(i) + " is position " + std::to_string(x.order) + " row " +
                  std::to_string(x.row) + " against position " + std::to_string(y.order) +
                  " row " + std::to_string(y.row);
            return false;
        }
        // Frames are unsigned, so they become doubles before the subtraction; otherwise an earlier
        // x would wrap round. 441 frames apart is 10 ms.
        const double apart = (static_cast<double>(x.frame) - static_cast<double>(y.frame)) *
                             1000.0 / ReplayRate;
        worst_ms = std::max(worst_ms, std::abs(apart));
    }
    return true;
}

double song_seconds(std::span<const std::uint8_t> file) {
    try {
        std::ostringstream log;
        openmpt::module mod(file.data(), file.size(), log);
        return mod.get_duration_seconds();
    } catch (const std::exception&) {
        return -1.0;
    }
}

}  // namespace tools
