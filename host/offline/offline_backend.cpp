// The headless back end: virtual time only, music rendered in step, frames and audio captured.
#include "host/offline/offline_backend.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/music_ahead.h"
#include "host/offline/frame_writer.h"
#include "host/offline/music_thread.h"
#include "host/offline/output_file.h"
#include "host/offline/video_export.h"
#include "host/options.h"
#include "host/outputs.h"
#include "host/png.h"
#include "host/run_body.h"
#include "host/wav.h"
#include "machine/clock.h"
#include "machine/display_change.h"
#include "machine/dos.h"
#include "machine/host.h"
#include "machine/render.h"
#include "machine/sound_card.h"
#include "machine/stop.h"
#include "os/files.h"
#include "os/this_process.h"
#include "os/utf8.h"

namespace host {

using namespace machine;

namespace {

constexpr int SampleRate = SoundOutput.rate;
// Rendering ahead in pieces of this size keeps the cost of many small polls low; the WAV
// takes only what was heard before the music stopped.
constexpr std::uint64_t RenderAheadFrames = 512;
// A run given up at its time limit has failed.
constexpr int TimeLimitExitCode = 1;

class OfflineBackend final : public Host {
public:
    explicit OfflineBackend(const RunOptions& options)
        : options_(options),
          program_(program_name(options)) {
        if (options_.time_limit_s > 0.0)
            time_limit_ps_ = static_cast<std::uint64_t>(options_.time_limit_s * static_cast<double>(PicosPerSecond));
        if (!options_.frames_dir.empty()) {
            double ms = options_.frame_every_ms > 0.0 ? options_.frame_every_ms : 1000.0 / RefreshHz;
            frame_interval_ps_ = static_cast<std::uint64_t>(ms * 1e9);
            next_frame_ps_ = 0;
            frames_ = std::make_unique<FrameWriter>();
        }
        if (!options_.record_path.empty()) {
            video_ = std::make_unique<VideoExport>(program_, options_);
            video_interval_ps_ = retrace_interval_ps();
        }
    }

    // A run that ended before its outputs were finished (its trace could not be opened)
    // leaves no temporary WAV behind.
    ~OfflineBackend() override { drop_wav_temporary(); }
    OfflineBackend(const OfflineBackend&) = delete;
    OfflineBackend& operator=(const OfflineBackend&) = delete;

    bool start() {
        if (!options_.frames_dir.empty()) {
            // The folder itself, not the folders it lies in: no output makes those.
            std::error_code ec;
            std::filesystem::create_directory(os::utf8_path(options_.frames_dir), ec);
            if (ec) {
                std::cerr << program_ << ": cannot create " << options_.frames_dir << ": " << ec.message() << "\n";
                return false;
            }
        }
        // A recording takes its music from the WAV the run writes, or from one of its own.
        if (video_ && !video_->open()) return false;
        wav_path_ = options_.audio_out.empty() && video_ ? video_->temporary_wav() : options_.audio_out;
        wav_name_ = options_.audio_out.empty()                ? "the music of " + options_.record_path
                    : options_.audio_out == StandardOutput ? std::string("standard output")
                                                           : options_.audio_out;
        if (options_.audio_out == StandardOutput) {
            if (wav_.open_standard_output(SampleRate)) return true;
            std::cerr << program_ << ": cannot write the music to standard output: " << std::strerror(wav_.error()) << "\n";
            return false;
        }
        // A WAV file is written beside the file it goes to (a link followed) and put there
        // when whole; a pipe, a terminal or a device as it goes.
        if (!options_.audio_out.empty()) {
            wav_place_ = os::write_target(options_.audio_out);
            wav_path_ = wav_place_;
            if (written_by_rename(wav_place_)) {
                std::string why;
                wav_path_ = make_temporary(wav_place_, "part", why);
                if (wav_path_.empty()) {
                    std::cerr << program_ << ": cannot write " << options_.audio_out << ": " << why << "\n";
                    return false;
                }
                wav_temporary_ = wav_path_;
            }
        }
        const auto waiting = [this] {
            std::cerr << program_ << ": waiting for a reader of " << wav_name_ << " (a FIFO)\n";
        };
        if (!wav_path_.empty() && !wav_.open(wav_path_, SampleRate, 2, 16, waiting)) {
            if (wav_.error() != EINTR || stop_signal() == 0)
                std::cerr << program_ << ": cannot write " << wav_name_ << ": " << std::strerror(wav_.error()) << "\n";
            drop_wav_temporary();
            return false;
        }
        return true;
    }

    void sync(std::uint64_t now) override {
        end_if_signalled();
        end_if_out_of_time(now);
        if (wav_.is_open() && wav_.failed() && !wav_reported_) {
            // A full disk: the rest of the run would be rendered for nothing.
            report_wav_failure();
            throw ProgramEnd{OutputFailedExitCode};
        }
        while (frame_interval_ps_ != 0 && !skipping_ && now >= next_frame_ps_) {
            capture_frame(next_frame_ps_);
            next_frame_ps_ += frame_interval_ps_;
        }
        while (video_ && !skipping_ && now >= next_video_ps_) {
            record_frame(next_video_ps_);
            next_video_ps_ += video_interval_ps_;
        }
        last_sync_ps_ = now;
        synced_ = true;
    }

    // A frame shows the display as the first sync at or after its time finds it.
    bool output_follows_syncs() const override { return (frame_interval_ps_ != 0 || video_ != nullptr) && !skipping_; }

    bool open_audio() override { return true; }
    int sample_rate() const override { return SampleRate; }
    // Heard in the WAV: --audio-out's, or the one a recording takes its sound from.
    bool music_heard() const override { return !wav_path_.empty(); }

    // Music time 0 is the moment playback starts, so that the rows fall where the exported
    // audio has them, and the audio ends where the music was stopped. A later module (the
    // next chapter of a player) follows in the same WAV after the silence between the two.
    void attach_music(CardPlayer* player) override {
        if (player_ && !player) {
            const std::uint64_t end = music_frame(now_ps());
            faded_frames_ = 0;
            if (!skipping_ && wav_.is_open()) {
                // After the last frame heard the music fades out instead of breaking off.
                render_until(end + MusicAhead::FadeFrames);
                write_heard(end);
                MusicAhead& heard = this->heard();
                heard.fade_out();
                faded_frames_ = heard.queued();
                wav_.write(heard.front(), heard.queued());
                wav_frames_ += faded_frames_;
            } else {
                render_until(end);
            }
            ahead_.clear();
            music_thread_.reset();
            stopped_ps_ = now_ps();
            stopped_ = true;
        }
        if (player && !player_) {
            // The silence since the stop begins with the fade: the next module starts in the WAV
            // where it starts in time (chapters lie seconds apart, longer than a fade).
            if (stopped_ && !skipping_) {
                const std::uint64_t since = frame_at(now_ps() - stopped_ps_);
                write_silence(since - std::min(since, faded_frames_));
            }
            if (!stopped_) wav_start_ps_ = now_ps();
            music_start_ps_ = now_ps();
            wav_origin_ = static_cast<std::int64_t>(wav_frames_);
        }
        player_ = player;
        // Music the WAV takes is rendered on a thread of its own. Music nobody hears is read
        // for its rows alone, a small part of the run's work: rendered in line, it costs less
        // than the thread's start and hand-overs, which on a busy machine are each a switch
        // between the two threads. A process that may use one CPU only renders in line always,
        // where the thread would only take turns with the run's.
        if (player_ && wav_.is_open() && MusicThread::available() && os::usable_cpus() > 1)
            music_thread_ = std::make_unique<MusicThread>(*player_, true);
        heard_until_ = 0;
    }

    std::uint16_t music_position() override {
        if (player_ == nullptr) return 0;
        const std::uint64_t frame = music_frame(now_ps());
        // What was rendered before the frame now due is written or, while skipping, thrown
        // away: when more is rendered, or with the thread when a piece's worth has gone by.
        if (music_rendered() <= frame) {
            render_until(frame + RenderAheadFrames);
            heard_before(frame);
        } else if (music_thread_ && frame >= heard_until_ + RenderAheadFrames) {
            heard_before(frame);
        }
        return music_thread_ ? music_thread_->position_at(frame) : player_->position_at(frame);
    }

    std::uint64_t music_steady_until(std::uint64_t now) override {
        // A poll of a frame already rendered neither renders nor moves: the answer holds
        // until the next row start or the end of what was rendered, whichever comes first.
        if (player_ == nullptr) return now;
        const std::uint64_t frame = music_frame(now);
        if (music_rendered() <= frame) return now;
        return music_start_ps_ +
               first_ps_of(music_thread_ ? music_thread_->next_change_after(frame) : player_->next_change_after(frame));
    }

    void close_audio() override {}

    void set_skipping(bool skipping) override {
        if (skipping == skipping_) return;
        skipping_ = skipping;
        if (skipping) return;
        // The frames, the recording and the WAV begin here, as if the program had started at
        // this moment, or at the moment a skip to one was asked for where a charge went past
        // it (nothing changes within one); the frames at the retraces of the full run, each of
        // them the one it captures at the sync points to come.
        const std::uint64_t from = std::min(now_ps(), skip_end());
        if (frame_interval_ps_ != 0) {
            const std::uint64_t after_sync = synced_ ? last_sync_ps_ + 1 : 0;
            next_frame_ps_ = (std::max(after_sync, from) + frame_interval_ps_ - 1) / frame_interval_ps_ * frame_interval_ps_;
        }
        next_video_ps_ = from;
        video_start_ps_ = from;
        wav_start_ps_ = from;
        stopped_ = false;
        if (!player_) return;
        // Nothing may have asked for the music since a while (a fade): rendered up to now,
        // what comes before this moment is thrown away.
        const std::uint64_t frame = music_frame(std::max(from, music_start_ps_));
        render_until(frame);
        drop_before(frame);
        wav_origin_ = static_cast<std::int64_t>(wav_frames_) - static_cast<std::int64_t>(frame);
    }

    // No keyboard: the key is pressed after one second of virtual time.
    void wait_key() override { charge(PicosPerSecond); }

    void finish(int code) override {
        // The last frame, unless an output has failed already; a failure here is reported
        // and counted like any other, the end it would throw has come anyway.
        if (frame_interval_ps_ != 0 && next_frame_ps_ <= now_ps() && outputs_whole_) {
            try {
                capture_frame(now_ps());
            } catch (const ProgramEnd&) {
            }
        }
        // The frames still being made and written are waited for: every one added is on disk,
        // or the one that failed is named.
        if (frames_) {
            std::string path;
            std::string why;
            if (frame_interval_ps_ != 0 && !frames_->finish(path, why)) report_frame_failure(path, why);
            // What an earlier, longer run left after this run's frames is not this run's.
            remove_frames_from(options_.frames_dir, std::min(frame_number_, first_unwritten_));
        }
        while (video_ && next_video_ps_ <= now_ps() && outputs_whole_) {
            try {
                record_frame(next_video_ps_);
            } catch (const ProgramEnd&) {
            }
            next_video_ps_ += video_interval_ps_;
        }
        if (wav_.is_open() && !wav_.close() && !wav_reported_) report_wav_failure();
        if (!wav_temporary_.empty()) {
            // Only a whole run's music is put in place: a run that failed or was stopped
            // leaves no WAV cut short under its name.
            std::string why;
            if (wav_reported_) {
                drop_wav_temporary();
            } else if (code != 0 || !outputs_whole_) {
                std::cerr << program_ << ": " << options_.audio_out << " not written: "
                          << (stop_signal() != 0 ? "the run was stopped"
                              : outputs_whole_   ? "the run did not play to its end"
                                                 : "another output of the run failed")
                          << "\n";
                drop_wav_temporary();
            } else if (put_in_place(wav_temporary_, wav_place_, why)) {
                wav_path_ = wav_place_;
            } else {
                report_wav_failure(why);
            }
            wav_temporary_.clear();
        }
        if (video_) {
            const bool whole = code == 0 && outputs_whole_;
            if (whole) video_->show_progress(now_ps(), video_start_ps_, true);
            // The recording's picture begins where the run began, or where a skip ended.
            const char* why = outputs_whole_ ? "the run did not play to its end" : "another output of the run failed";
            if (!video_->finish(whole, wav_path_, wav_start_ps_ - video_start_ps_, why)) outputs_whole_ = false;
        }
    }

    bool outputs_whole() const override { return outputs_whole_; }

private:
    void report_wav_failure(const std::string& why = {}) {
        std::cerr << program_ << ": writing " << wav_name_ << " failed: " << (why.empty() ? std::strerror(wav_.error()) : why)
                  << "\n";
        wav_reported_ = true;
        outputs_whole_ = false;
    }

    // A WAV that failed leaves nothing cut at its place nor beside it.
    void drop_wav_temporary() {
        if (!wav_temporary_.empty()) os::remove_file(wav_temporary_);
        wav_temporary_.clear();
    }

    // A headless run has no one to press Escape: a wait that never comes true would go on
    // for ever, so past the limit the run ends and names the wait it was in.
    void end_if_out_of_time(std::uint64_t now) {
        if (time_limit_ps_ == 0 || now < time_limit_ps_ || out_of_time_) return;
        out_of_time_ = true;
        const char* wait = WaitScope::current();
        std::cerr << program_ << ": " << (wait ? wait : "the run") << " did not end within "
                  << options_.time_limit_s << " s of virtual time (--time-limit)\n";
        throw ProgramEnd{TimeLimitExitCode};
    }

    static std::uint64_t frame_at(std::uint64_t ps) { return frame_at_ps(ps, SampleRate); }
    static std::uint64_t first_ps_of(std::uint64_t frame) { return first_ps_of_frame(frame, SampleRate); }

    std::uint64_t music_frame(std::uint64_t ps) const { return frame_at(ps - music_start_ps_); }

    // The rendered frames before music frame `frame` go to the WAV; the ones rendered ahead wait.
    void write_heard(std::uint64_t frame) {
        const std::int64_t end = wav_origin_ + static_cast<std::int64_t>(frame);
        if (!wav_.is_open() || end <= static_cast<std::int64_t>(wav_frames_)) return;
        MusicAhead& heard = this->heard();
        const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(end) - wav_frames_, heard.queued());
        wav_.write(heard.front(), static_cast<std::size_t>(n));
        heard.take(static_cast<std::size_t>(n));
        wav_frames_ += n;
    }

    void heard_before(std::uint64_t frame) {
        if (skipping_)
            drop_before(frame);
        else
            write_heard(frame);
        heard_until_ = frame;
    }

    // The frames rendered and not yet written: the thread's, or those rendered here.
    MusicAhead& heard() { return music_thread_ ? music_thread_->heard() : ahead_; }

    void write_silence(std::uint64_t frames) {
        if (!wav_.is_open()) return;
        const std::vector<std::int16_t> quiet(SoundOutput.channels * 4096, 0);
        for (std::uint64_t done = 0; done < frames;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, 4096));
            wav_.write(quiet.data(), n);
            done += n;
        }
        wav_frames_ += frames;
    }

    std::uint64_t music_rendered() const {
        return music_thread_ ? music_thread_->frames_rendered() : player_->frames_rendered();
    }

    void drop_before(std::uint64_t frame) { heard().drop_before(music_rendered(), frame); }

    void render_until(std::uint64_t frames) {
        if (!player_) return;
        if (music_thread_) return music_thread_->render_until(frames);
        while (player_->frames_rendered() < frames) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(frames - player_->frames_rendered(), 4096));
            // Without a WAV the music is rendered only for where its rows fall.
            ahead_.render(*player_, n, wav_.is_open());
        }
    }

    // The display as a frame due at at_ps shows it, taken once for the PNG and the video.
    void snapshot_frame(std::uint64_t at_ps) {
        if (snapped_ && snapped_at_ps_ == at_ps && snapped_now_ps_ == now_ps()) return;
        take_snapshot(snapshot_);
        snapped_ = true;
        snapped_at_ps_ = at_ps;
        snapped_now_ps_ = now_ps();
        rendered_ = false;
    }

    void render_frame(std::uint64_t at_ps) {
        snapshot_frame(at_ps);
        if (rendered_) return;
        render_snapshot(snapshot_, blink_phase_at(static_cast<double>(at_ps) / PicosPerSecond), image_);
        rendered_ = true;
    }

    void record_frame(std::uint64_t at_ps) {
        render_frame(at_ps);
        if (!video_->add_frame(image_)) {
            outputs_whole_ = false;
            throw ProgramEnd{OutputFailedExitCode};
        }
        video_->show_progress(at_ps, video_start_ps_, false);
    }

    // Most frames show what the one before showed (the script waits on the music), and
    // those are written again from the bytes already made; a picture shown again in other
    // colours (a fade) is the same image data after a palette of its own. Mode 13h is encoded
    // from display memory as it is, with no 32-bit picture made between. The deflating itself
    // is the frame writer's, on its threads, of a copy of the picture.
    void add_frame(std::uint64_t at_ps, std::string path) {
        // Where nothing was drawn since the frame before (the display's mark, taken at every
        // frame), mode 13h, which has no blink, shows that frame again: not even a snapshot.
        const bool drawn = take_display_change();
        if (!drawn && shown_graphics_) return frames_->add_again(std::move(path));
        snapshot_frame(at_ps);
        if (snapshot_.mode == VideoMode::Graphics) {
            const std::array<std::uint32_t, 256> colours = graphics_colours(snapshot_);
            const bool same_indices = shown_graphics_ && snapshot_.screen == shown_screen_;
            if (same_indices && colours == shown_colours_) return frames_->add_again(std::move(path));
            shown_colours_ = colours;
            if (!same_indices) {
                shown_graphics_ = true;
                shown_screen_ = snapshot_.screen;
                shown_entries_ = palette_entries_used(shown_screen_.data(), shown_screen_.size());
                shown_ = RgbImage{};
            }
            auto head = std::make_shared<std::vector<std::uint8_t>>();
            png_head_indexed(static_cast<int>(ScreenWidth), static_cast<int>(ScreenHeight), colours, shown_entries_, *head);
            if (same_indices) return frames_->add_again(std::move(path), std::move(head));
            auto picture = std::make_shared<const std::array<std::uint8_t, ScreenBytes>>(snapshot_.screen);
            return frames_->add(
                std::move(path),
                [picture](std::vector<std::uint8_t>& png) {
                    return encode_png_image_data(static_cast<int>(ScreenWidth), static_cast<int>(ScreenHeight),
                                                 picture->data(), png);
                },
                sizeof *picture, std::move(head));
        }
        render_frame(at_ps);
        if (!shown_graphics_ && image_.width == shown_.width && image_.height == shown_.height && image_.pixels == shown_.pixels)
            return frames_->add_again(std::move(path));
        shown_graphics_ = false;
        shown_ = image_;
        auto picture = std::make_shared<const RgbImage>(image_);
        frames_->add(
            std::move(path),
            [picture](std::vector<std::uint8_t>& png) {
                return encode_png_fast(picture->width, picture->height, picture->pixels.data(), png);
            },
            picture->pixels.size() * sizeof picture->pixels[0]);
    }

    // A frame that failed is found one or more frames later: the run ends there, and no
    // frame after the failed one is written.
    void capture_frame(std::uint64_t at_ps) {
        std::string failed_path;
        std::string why;
        if (frames_->failed(failed_path, why)) {
            report_frame_failure(failed_path, why);
            throw ProgramEnd{OutputFailedExitCode};
        }
        add_frame(at_ps, frame_path(options_.frames_dir, frame_number_++));
    }

    void report_frame_failure(const std::string& path, const std::string& why) {
        std::cerr << program_ << ": cannot write the frame " << path << ": " << why << "\n";
        // No frame after the one that failed is written.
        first_unwritten_ = std::min(first_unwritten_, frame_number(path).value_or(first_unwritten_));
        outputs_whole_ = false;
        frame_interval_ps_ = 0;
    }

    RunOptions options_;
    const std::string program_;
    std::uint64_t time_limit_ps_ = 0;
    bool out_of_time_ = false;
    bool outputs_whole_ = true;
    bool wav_reported_ = false;
    CardPlayer* player_ = nullptr;
    WavWriter wav_;
    std::string wav_path_;               // the WAV being written: --audio-out's, or the recording's own
    std::string wav_name_;               // and as messages name it
    std::string wav_temporary_;          // --audio-out's file until it is whole; empty for a pipe
    std::string wav_place_;              // and the file it goes to, a link at --audio-out followed
    std::uint64_t wav_start_ps_ = 0;     // the virtual time of its first sample
    std::uint64_t music_start_ps_ = 0;
    MusicAhead ahead_;                   // rendered here, not yet heard
    std::unique_ptr<MusicThread> music_thread_;  // the player's, where the build has threads
    std::uint64_t heard_until_ = 0;      // the music frame written or dropped up to
    std::uint64_t wav_frames_ = 0;       // frames in the WAV
    std::int64_t wav_origin_ = 0;        // the WAV frame of the playing module's frame 0, before
                                         // the WAV's start when the run skipped into the music
    bool skipping_ = false;
    bool stopped_ = false;               // a module has played and stopped
    std::uint64_t stopped_ps_ = 0;       // when it stopped
    std::uint64_t faded_frames_ = 0;     // the WAV frames of its fade, after the stop
    std::uint64_t frame_interval_ps_ = 0;
    std::uint64_t next_frame_ps_ = 0;
    // The last sync point, skipping or not: the frames after it are the next sync's to capture.
    std::uint64_t last_sync_ps_ = 0;
    bool synced_ = false;
    unsigned frame_number_ = 0;          // the frames added
    unsigned first_unwritten_ = ~0u;     // the frame that failed, none written after it
    std::unique_ptr<FrameWriter> frames_;
    std::unique_ptr<VideoExport> video_;
    std::uint64_t video_interval_ps_ = 0;
    std::uint64_t next_video_ps_ = 0;
    std::uint64_t video_start_ps_ = 0;  // the virtual time of the recording's first frame
    Snapshot snapshot_;
    RgbImage image_;
    bool snapped_ = false;             // snapshot_ holds the frame due at snapped_at_ps_
    std::uint64_t snapped_at_ps_ = 0;  // as the sync at snapped_now_ps_ found it
    std::uint64_t snapped_now_ps_ = 0;
    bool rendered_ = false;            // image_ holds snapshot_ as 32-bit pixels
    // The last frame encoded: mode 13h as display memory and colours, else its pixels.
    bool shown_graphics_ = false;
    std::array<std::uint8_t, ScreenBytes> shown_screen_{};
    std::array<std::uint32_t, 256> shown_colours_{};
    int shown_entries_ = 0;            // the palette entries its indices need
    RgbImage shown_;
};

}  // namespace

std::unique_ptr<Host> make_offline_backend(const RunOptions& options) {
    auto backend = std::make_unique<OfflineBackend>(options);
    if (!backend->start()) return nullptr;
    return backend;
}

}  // namespace host
