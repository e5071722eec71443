// Recording a headless run as a video: the display's frames to the ffmpeg program, the music muxed in after.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/options.h"
#include "machine/host.h"
#include "machine/render.h"

namespace host {

// What the file's extension asks for: H.264 and AAC, VP9 and Opus, or lossless H.264 (RGB) and FLAC.
enum class VideoContainer : std::uint8_t { Mp4, WebM, Mkv };

// The container for a file name by its extension (any case); none for any other name.
std::optional<VideoContainer> video_container_for(const std::string& path);

// "1600x1200" and the like: even sides (4:2:0 chroma halves both) within the bounds below.
constexpr int MinRecordSide = 16;
constexpr int MaxRecordWidth = 7680;
constexpr int MaxRecordHeight = 4320;
// Empty when the text is a valid size, else the reason.
std::string parse_record_size(const std::string& text, int& width, int& height);

// The capture points of headless frames at the display's own rate: one a retrace.
std::uint64_t retrace_interval_ps();

// How a picture of the display lands in the video's frame: the source pixel under the centre
// of each output pixel, so that 320x200 at 1600x1200 is exactly 5 by 6 per pixel.
void scale_nearest(const machine::RgbImage& image, int width, int height, std::vector<std::uint8_t>& rgb24);

// The frames go to ffmpeg small and ffmpeg scales them up: 64000 pixels a frame on the pipe
// in place of the video frame's 1.92 million, the same pixels in the end.
// ffmpeg's filter that makes the video's width x height frame of each picture it is handed.
std::string frame_scale_filter(int width, int height);
// Whether that filter, given a side of `from` pixels, makes the `to` pixels that scale_nearest
// makes of it (for many sizes it now and then takes the pixel beside the one under a centre).
bool ffmpeg_scales_alike(int from, int to);
// The blocks ffmpeg reads the frames' pipe in.
constexpr std::size_t FrameBlock = 4096;
// A frame as it goes to ffmpeg: a PPM picture of the display at its own size on each side
// that ffmpeg scales alike, at the video's on the others (scaled here), padded to whole blocks.
void handover_frame(const machine::RgbImage& image, int width, int height, std::vector<std::uint8_t>& ppm);

// The video file of a recording, written under a temporary name in the output's folder and
// renamed only when ffmpeg has made it whole: a failed run leaves no finished-looking file.
class VideoExport {
public:
    VideoExport(std::string program, const RunOptions& options);
    ~VideoExport();
    VideoExport(const VideoExport&) = delete;
    VideoExport& operator=(const VideoExport&) = delete;

    // Makes the temporary names and starts the encoder; false (reported) when either fails.
    bool open();
    // Where the WAV for the recording goes when the run writes none of its own.
    const std::string& temporary_wav() const { return temp_wav_; }

    // One frame, the display at the next retrace; false (reported) when the encoder is gone.
    bool add_frame(const machine::RgbImage& image);

    // After the run: muxes the music (the WAV, whose first sample sounds at audio_start_ps)
    // into the frames and puts the file in place. With whole false the recording is dropped,
    // and the message says why_not. False (reported) when the file could not be made.
    bool finish(bool whole, const std::string& wav_path, std::uint64_t audio_start_ps,
                const char* why_not = "the run did not play to its end");

    // A line on standard error while rendering: the virtual seconds done of the recording,
    // which began at start_ps (a run started at a scene records from there), and the speed.
    void show_progress(std::uint64_t now_ps, std::uint64_t start_ps, bool last);

private:
    bool fail(const std::string& why);
    // A stop signal came while the recording was being finished: it is dropped.
    bool stopped();
    void discard();
    // Closes the frames' pipe and waits for the encoder: its exit code (128 + signal when
    // killed), or none when a stop signal came first and the encoder was ended.
    std::optional<int> close_encoder();
    static std::string killed_text(int signal);

    std::string program_;
    std::string path_;
    std::string place_;  // the file it goes to: path_ with a link there followed
    VideoContainer container_;
    int width_;
    int height_;
    std::optional<std::uint64_t> length_ps_;
    std::string temp_video_;
    std::string temp_out_;
    std::string temp_wav_;
    bool own_wav_ = false;
    pid_t encoder_ = -1;
    int pipe_ = -1;
    bool failed_ = false;
    machine::RgbImage last_;                    // the picture of the frame before
    std::vector<std::uint8_t> frame_;  // and as it goes to ffmpeg
    // progress
    bool terminal_ = false;
    std::chrono::steady_clock::time_point started_;
    bool recording_started_ = false;  // started_ is the first frame's time
    std::chrono::steady_clock::time_point shown_;
    bool line_open_ = false;
};

}  // namespace host
