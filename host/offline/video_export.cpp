// Recording a headless run as a video: the display's frames to the ffmpeg program, the music muxed in after.
//
// The encoder is the ffmpeg command, not its libraries: it is optional at run time (a program
// without it still plays), its libraries change their interface from release to release while
// its command line does not, and an encoder that crashes or fills the disk takes only its own
// process down. The frames go to it on a pipe at the display's own size (64000 pixels, not
// the 1.92 million of the video's frame), and ffmpeg scales them up. The music is not known whole until the run
// has ended (a later chapter follows in the same WAV), so it is written by the same path as
// --audio-out and muxed in by a second, short ffmpeg run that copies the encoded frames.
#include "host/offline/video_export.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "host/offline/output_file.h"
#include "machine/clock.h"
#include "machine/stop.h"
#include "os/child_process.h"
#include "os/files.h"
#include "os/stop_signals.h"
#include "os/this_process.h"
#include "os/utf8.h"

namespace host {

using namespace machine;
using namespace os;

namespace {

// The VGA's 70.086 frames a second as the video states it.
constexpr const char* FrameRate = "70086/1000";
// Progress: a terminal line redrawn this often, a log line this often otherwise.
constexpr auto TerminalEvery = std::chrono::milliseconds(200);
constexpr auto LogEvery = std::chrono::seconds(5);

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// ffmpeg reads "pipe:", "http:" and the like in a file name as a protocol, and a name that
// begins with "-" as an option: every path it is given is spelled out as a plain file.
std::string as_file(const std::string& path) {
    if (!path.empty() && path.front() == '/') return "file:" + path;
    return "file:./" + path;
}

// Runs ffmpeg with these arguments (no shell between), its standard input from stdin_fd
// (or the null device for -1); the child's id, or -1 with errno set.
ChildId spawn_ffmpeg(const std::vector<std::string>& args, int stdin_fd) { return start_child("ffmpeg", args, stdin_fd); }

// The shell's code for a child ended by signal n.
constexpr int SignalCodeBase = ChildSignalCodeBase;

bool stop_asked() { return machine::stop_signal() != 0; }

// The sample rate a WAV file states in its format chunk; 0 when it is not one.
int wav_sample_rate(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    std::array<unsigned char, 12> riff{};
    if (!in.read(reinterpret_cast<char*>(riff.data()), riff.size())) return 0;
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) return 0;
    auto le32 = [](const unsigned char* b) {
        return static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<std::uint32_t>(b[3]) << 24;
    };
    std::array<unsigned char, 8> chunk{};
    while (in.read(reinterpret_cast<char*>(chunk.data()), chunk.size())) {
        const std::uint32_t size = le32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
            std::array<unsigned char, 8> fmt{};
            if (size < fmt.size() || !in.read(reinterpret_cast<char*>(fmt.data()), fmt.size())) return 0;
            return static_cast<int>(le32(fmt.data() + 4));
        }
        in.seekg(size + (size & 1), std::ios::cur);
    }
    return 0;
}

// An encoder keeps a frame in flight for each of its threads and each frame of its look-ahead:
// at 7680x4320 (100 MB a raw frame) x264's own choice on a machine of many cores takes some
// 9 GB. Frames larger than 4K have their threads and look-ahead capped to fit in a few GB;
// smaller ones keep the encoder's choice, which is the fastest.
constexpr long LargeFramePixels = 3840L * 2160L;
constexpr const char* LargeFrameThreads = "4";
constexpr const char* LargeFrameLookahead = "5";

std::vector<std::string> encoder_arguments(VideoContainer container, int width, int height, const std::string& out) {
    const bool large = static_cast<long>(width) * height > LargeFramePixels;
    // The colour conversion runs in slices on a few threads: on one it is the slowest step.
    // The frames come as PPM pictures, each with its size: a change of video mode changes the
    // size handed over, and ffmpeg sets its scaler up again for it.
    // It reads the pipe in blocks of FrameBlock bytes, each picture padded to whole blocks.
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-nostdin", "-filter_threads", "4",
                                  "-f", "image2pipe", "-frame_size", std::to_string(FrameBlock),
                                  "-c:v", "ppm", "-framerate", FrameRate, "-i", "pipe:0"};
    const std::string to_frame = frame_scale_filter(width, height);
    // Players take video of this size to be BT.709; the conversion says so and is tagged so.
    const std::vector<std::string> bt709 = {"-vf", to_frame + ",scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                                            "-colorspace", "bt709", "-color_primaries", "bt709",
                                            "-color_trc", "bt709", "-color_range", "tv"};
    switch (container) {
    case VideoContainer::Mp4:
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"});
        if (large) a.insert(a.end(), {"-threads", LargeFrameThreads, "-rc-lookahead", LargeFrameLookahead});
        a.insert(a.end(), bt709.begin(), bt709.end());
        a.insert(a.end(), {"-f", "mp4"});
        break;
    case VideoContainer::WebM:
        // libvpx at its realtime deadline: the best deadline is a hundred times slower for a
        // picture that stands still most of the time anyway.
        a.insert(a.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                           "-crf", "30", "-b:v", "0"});
        a.insert(a.end(), bt709.begin(), bt709.end());
        a.insert(a.end(), {"-f", "webm"});
        break;
    case VideoContainer::Mkv:
        // Lossless: the decoded frames are the display's own colours, pixel for pixel. H.264 in
        // RGB at quantiser 0 codes a picture that stands still as next to nothing, where FFV1
        // codes every frame whole (40 times the size and a third of the speed at 1600x1200).
        a.insert(a.end(), {"-vf", to_frame, "-c:v", "libx264rgb", "-qp", "0", "-preset", "ultrafast", "-pix_fmt", "rgb24"});
        if (large) a.insert(a.end(), {"-threads", LargeFrameThreads});
        a.insert(a.end(), {"-f", "matroska"});
        break;
    }
    a.insert(a.end(), {"-y", as_file(out)});
    return a;
}

std::vector<std::string> mux_arguments(VideoContainer container, const std::string& video, const std::string& wav,
                                       std::int64_t delay_samples, const std::string& out) {
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", as_file(video),
                                  "-i", as_file(wav), "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"};
    // The WAV begins where the music started; the picture at virtual time 0.
    if (delay_samples > 0) a.insert(a.end(), {"-af", "adelay=delays=" + std::to_string(delay_samples) + "S:all=1"});
    switch (container) {
    case VideoContainer::Mp4:
        // The index in front: a player or an upload site can start before the whole file is there.
        a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
        break;
    case VideoContainer::WebM: a.insert(a.end(), {"-c:a", "libopus", "-b:a", "160k", "-f", "webm"}); break;
    case VideoContainer::Mkv: a.insert(a.end(), {"-c:a", "flac", "-f", "matroska"}); break;
    }
    a.insert(a.end(), {"-y", as_file(out)});
    return a;
}

std::string seconds(std::uint64_t ps) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ps) / static_cast<double>(PicosPerSecond));
    return text;
}

}  // namespace

std::optional<VideoContainer> video_container_for(const std::string& path) {
    const std::string ext = lower(std::filesystem::path(path).extension().string());
    if (ext == ".mp4") return VideoContainer::Mp4;
    if (ext == ".webm") return VideoContainer::WebM;
    if (ext == ".mkv") return VideoContainer::Mkv;
    return std::nullopt;
}

std::string parse_record_size(const std::string& text, int& width, int& height) {
    int w = 0;
    int h = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%5dx%5d%n", &w, &h, &used) != 2 || used != static_cast<int>(text.size()) ||
        !std::isdigit(static_cast<unsigned char>(text.front())))
        return "not a size WIDTHxHEIGHT: " + text;
    if (w < MinRecordSide || h < MinRecordSide || w > MaxRecordWidth || h > MaxRecordHeight)
        return "must lie between " + std::to_string(MinRecordSide) + "x" + std::to_string(MinRecordSide) + " and " +
               std::to_string(MaxRecordWidth) + "x" + std::to_string(MaxRecordHeight) + ", not " + text;
    if (w % 2 != 0 || h % 2 != 0) return "width and height must be even, not " + text;
    width = w;
    height = h;
    return {};
}

std::uint64_t retrace_interval_ps() { return static_cast<std::uint64_t>(1000.0 / RefreshHz * 1e9); }

void scale_nearest(const RgbImage& image, int width, int height, std::vector<std::uint8_t>& rgb24) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    rgb24.resize(row_bytes * static_cast<std::size_t>(height));
    std::vector<int> column(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        column[static_cast<std::size_t>(x)] =
            static_cast<int>((2 * static_cast<std::int64_t>(x) + 1) * image.width / (2 * static_cast<std::int64_t>(width)));
    int made = -1;  // the source row of the output row before
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = rgb24.data() + row_bytes * static_cast<std::size_t>(y);
        const int source = static_cast<int>((2 * static_cast<std::int64_t>(y) + 1) * image.height /
                                            (2 * static_cast<std::int64_t>(height)));
        if (source == made) {
            std::memcpy(out, out - row_bytes, row_bytes);
            continue;
        }
        const std::uint32_t* in = image.pixels.data() + static_cast<std::size_t>(source) * static_cast<std::size_t>(image.width);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = in[column[static_cast<std::size_t>(x)]];
            out[3 * x] = static_cast<std::uint8_t>(p >> 16);
            out[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            out[3 * x + 2] = static_cast<std::uint8_t>(p);
        }
        made = source;
    }
}

std::string frame_scale_filter(int width, int height) {
    // In RGB, so that the colour conversion after it sees the very pixels it saw when the
    // frames came whole; planar RGB scales in a third of the time packed RGB takes.
    return "format=gbrp,scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=neighbor,format=gbrp";
}

bool ffmpeg_scales_alike(int from, int to) {
    // Scaled up, ffmpeg's point sampling steps through the source by from/to rounded to 16
    // fractional bits, starting half a step in: for many sizes the source pixel under each
    // centre, for others a pixel beside it now and then. Scaled down it can differ anyway.
    if (to < from) return false;
    const std::int64_t step = ((static_cast<std::int64_t>(from) << 16) + to / 2) / to;
    for (std::int64_t i = 0; i < to; ++i)
        if ((step / 2 + i * step) >> 16 != (2 * i + 1) * from / (2 * static_cast<std::int64_t>(to))) return false;
    return true;
}

void handover_frame(const RgbImage& image, int width, int height, std::vector<std::uint8_t>& ppm) {
    // Each side goes at the display's own size where ffmpeg scales it up as scale_nearest
    // would; else at the frame's size, scaled here, and ffmpeg's scale of it is the identity.
    const int w = ffmpeg_scales_alike(image.width, width) ? image.width : width;
    const int h = ffmpeg_scales_alike(image.height, height) ? image.height : height;
    // ffmpeg's PPM parser looks for a picture's header in each block it reads and complains of a
    // header cut by a block's end ("Invalid maxval: 0") before it reads on. A comment in the
    // header fills each picture to whole blocks, so that every header begins a block.
    char size_line[32];
    const int size_size = std::snprintf(size_line, sizeof size_line, "%d %d\n255\n", w, h);
    const std::size_t pixels_size = 3 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    constexpr std::size_t Magic = 3;           // "P6\n"
    constexpr std::size_t ShortestComment = 2;  // "#\n"
    std::size_t header_size = Magic + static_cast<std::size_t>(size_size);
    std::size_t fill = (FrameBlock - (header_size + pixels_size) % FrameBlock) % FrameBlock;
    if (fill != 0 && fill < ShortestComment) fill += FrameBlock;
    header_size += fill;
    ppm.resize(header_size + pixels_size);
    std::uint8_t* out = ppm.data();
    std::memcpy(out, "P6\n", Magic);
    out += Magic;
    if (fill != 0) {
        *out = '#';
        std::memset(out + 1, ' ', fill - ShortestComment);
        out[fill - 1] = '\n';
        out += fill;
    }
    std::memcpy(out, size_line, static_cast<std::size_t>(size_size));
    out += size_size;
    if (w == image.width && h == image.height) {
        for (const std::uint32_t p : image.pixels) {
            *out++ = static_cast<std::uint8_t>(p >> 16);
            *out++ = static_cast<std::uint8_t>(p >> 8);
            *out++ = static_cast<std::uint8_t>(p);
        }
    } else {
        std::vector<std::uint8_t> rgb;
        scale_nearest(image, w, h, rgb);
        std::memcpy(out, rgb.data(), rgb.size());
    }
}

VideoExport::VideoExport(std::string program, const RunOptions& options)
    : program_(std::move(program)),
      path_(options.record_path),
      container_(video_container_for(options.record_path).value_or(VideoContainer::Mp4)),
      width_(options.record_width),
      height_(options.record_height),
      length_ps_(options.record_length_ps ? std::optional<std::uint64_t>(options.record_length_ps) : std::nullopt),
      own_wav_(options.audio_out.empty()),
      terminal_(standard_error_is_terminal()) {}

VideoExport::~VideoExport() {
    if (encoder_ > 0 || !temp_video_.empty()) discard();
}

bool VideoExport::open() {
    // A recording has encoders to end and temporaries to remove however it is stopped: a
    // second Ctrl-C is heard as the first, instead of killing the program half way through
    // that and leaving both behind. Each of its waits gives up at a stop signal.
    keep_stop_signals_orderly();
    // A file is made beside the file it goes to (a link followed) and renamed onto it when
    // whole; a device or a pipe is written as the music is added, the picture and the music
    // kept in the system's folder for temporary files until then.
    place_ = write_target(path_);
    const bool renamed = written_by_rename(place_);
    std::string beside = place_;
    if (!renamed) {
        std::error_code ec;
        beside = path_utf8(std::filesystem::temp_directory_path(ec) / utf8_path(place_).filename());
        if (ec) beside = path_utf8(utf8_path(place_).filename());
        remove_stale_temporaries(beside);
    }
    std::string why;
    temp_video_ = make_temporary(beside, "video", why);
    if (!temp_video_.empty() && renamed) temp_out_ = make_temporary(beside, "part", why);
    if (!temp_video_.empty() && own_wav_) temp_wav_ = make_temporary(beside, "wav", why);
    if (temp_video_.empty() || (renamed && temp_out_.empty()) || (own_wav_ && temp_wav_.empty())) {
        std::cerr << program_ << ": cannot write " << path_ << ": " << why << "\n";
        discard();
        return false;
    }
    int fds[2];
    if (!make_child_pipe(fds)) return fail(std::string("no pipe to the encoder: ") + std::strerror(errno));
    encoder_ = spawn_ffmpeg(encoder_arguments(container_, width_, height_, temp_video_), fds[0]);
    const int spawn_error = errno;
    close_file(fds[0]);
    pipe_ = fds[1];
    if (encoder_ < 0) {
        encoder_ = -1;
        if (spawn_error == ENOENT)
            return fail(not_installed_text("ffmpeg", "ffmpeg"));
        return fail(std::string("cannot start ffmpeg: ") + std::strerror(spawn_error));
    }
    started_ = shown_ = std::chrono::steady_clock::now();
    return true;
}

bool VideoExport::add_frame(const RgbImage& image) {
    if (failed_) return false;
    // Most frames show what the one before showed: the script waits on the music.
    if (image.width != last_.width || image.height != last_.height || image.pixels != last_.pixels) {
        last_ = image;
        handover_frame(image, width_, height_, frame_);
    }
    // A child that has stopped reading keeps the write waiting: a stop signal ends the wait.
    if (!write_to_child_unless_stopped(pipe_, frame_.data(), frame_.size(), stop_asked)) {
        const int error = errno;
        if (error == EINTR) return stopped();
        const int code = close_encoder().value_or(-1);
        if (code > SignalCodeBase) return fail(killed_text(code - SignalCodeBase));
        return fail(error == EPIPE ? "ffmpeg stopped taking frames" : std::string("writing to ffmpeg: ") + std::strerror(error));
    }
    return true;
}

std::string VideoExport::killed_text(int signal) {
    std::string text = "ffmpeg was " + killed_by_signal_text(signal);
    // The kernel's answer to a machine out of memory.
    if (is_out_of_memory_kill(signal)) text += ", as the kernel does when memory runs out";
    return text;
}

std::optional<int> VideoExport::close_encoder() {
    if (pipe_ >= 0) {
        close_file(pipe_);
        pipe_ = -1;
    }
    if (encoder_ <= 0) return -1;
    const std::optional<int> code = wait_child_unless_stopped(encoder_, stop_asked);
    encoder_ = -1;
    return code;
}

bool VideoExport::stopped() {
    if (line_open_) std::cerr << "\n";
    line_open_ = false;
    std::cerr << program_ << ": " << path_ << " not written: the run was stopped\n";
    failed_ = true;
    discard();
    return false;
}

bool VideoExport::finish(bool whole, const std::string& wav_path, std::uint64_t audio_start_ps, const char* why_not) {
    if (failed_) return false;
    if (!whole) {
        if (line_open_) std::cerr << "\n";
        line_open_ = false;
        std::cerr << program_ << ": " << path_ << " not written: " << why_not << "\n";
        discard();
        return false;
    }
    // Encoding the last frames and adding the music take a while: a stop signal then ends
    // the encoders and leaves nothing.
    if (machine::stop_signal() != 0) return stopped();
    const std::optional<int> encoded = close_encoder();
    if (!encoded) return stopped();
    if (*encoded > SignalCodeBase) return fail(killed_text(*encoded - SignalCodeBase));
    if (*encoded != 0) return fail("ffmpeg could not encode the frames");
    // The folder removed during the run takes the temporaries with it.
    std::error_code gone;
    for (const std::string& file : {temp_video_, wav_path})
        if (!std::filesystem::exists(utf8_path(file), gone))
            return fail("its file " + file + " is gone: was its folder removed during the run?");
    const int rate = wav_sample_rate(wav_path);
    if (rate <= 0) return fail("the music " + wav_path + " is not a WAV file");
    const auto delay = static_cast<std::int64_t>(
        (static_cast<unsigned __int128>(audio_start_ps) * static_cast<unsigned>(rate) + PicosPerSecond / 2) / PicosPerSecond);
    // A device or a pipe takes the muxed file itself.
    const std::string out = temp_out_.empty() ? place_ : temp_out_;
    const ChildId mux = spawn_ffmpeg(mux_arguments(container_, temp_video_, wav_path, delay, out), -1);
    if (mux < 0) return fail(std::string("cannot start ffmpeg: ") + std::strerror(errno));
    const std::optional<int> muxed = wait_child_unless_stopped(mux, stop_asked);
    if (!muxed) return stopped();
    if (*muxed > SignalCodeBase) return fail(killed_text(*muxed - SignalCodeBase));
    if (*muxed != 0) return fail("ffmpeg could not add the music");
    if (temp_out_.empty()) {
        discard();
        return true;
    }
    // An encoder that says it is done must have made something.
    std::error_code ec;
    if (std::filesystem::file_size(utf8_path(temp_out_), ec) == 0 || ec) return fail("ffmpeg made an empty file");
    if (machine::stop_signal() != 0) return stopped();
    std::filesystem::rename(utf8_path(temp_out_), utf8_path(place_), ec);
    if (ec) return fail(ec.message());
    temp_out_.clear();
    discard();
    return true;
}

bool VideoExport::fail(const std::string& why) {
    if (line_open_) std::cerr << "\n";
    line_open_ = false;
    std::cerr << program_ << ": recording " << path_ << " failed: " << why << "\n";
    failed_ = true;
    discard();
    return false;
}

void VideoExport::discard() {
    if (encoder_ > 0) {
        // What it would still make is removed below: no need to wait for it.
        if (pipe_ >= 0) close_file(pipe_);
        pipe_ = -1;
        end_child(encoder_);
        encoder_ = -1;
    }
    if (pipe_ >= 0) close_file(pipe_);
    pipe_ = -1;
    for (std::string* p : {&temp_video_, &temp_out_, &temp_wav_}) {
        if (!p->empty()) remove_file(*p);
        p->clear();
    }
}

void VideoExport::show_progress(std::uint64_t now_ps, std::uint64_t start_ps, bool last) {
    if (failed_) return;
    const auto wall = std::chrono::steady_clock::now();
    // The speed is that of the recording: the skip to its scene before it is not counted.
    if (!recording_started_) {
        recording_started_ = true;
        started_ = wall;
    }
    if (!last && wall - shown_ < (terminal_ ? TerminalEvery : LogEvery)) return;
    shown_ = wall;
    const double elapsed = std::chrono::duration<double>(wall - started_).count();
    const std::uint64_t done_ps = now_ps - std::min(start_ps, now_ps);
    const double virtual_s = static_cast<double>(done_ps) / static_cast<double>(PicosPerSecond);
    std::string line = "  " + seconds(done_ps);
    if (length_ps_) line += " of " + seconds(std::max(*length_ps_, now_ps) - std::min(start_ps, now_ps));
    if (elapsed > 0.0) {
        const double speed = virtual_s / elapsed;
        char text[32];
        std::snprintf(text, sizeof text, ", %.*fx", speed >= 10.0 ? 0 : 1, speed);
        line += text;
    }
    if (terminal_) {
        std::cerr << "\r" << line << "   " << (last ? "\n" : "") << std::flush;
        line_open_ = !last;
    } else {
        std::cerr << line << "\n";
    }
}

}  // namespace host
