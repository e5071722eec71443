// The window host's sound: the SDL audio device, the music rendered for it, and the row it is heard at.
#include "host/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <utility>

#include "machine/clock.h"

namespace host {

using namespace machine;

namespace {

constexpr int SampleRate = SoundOutput.rate;
constexpr int Channels = SoundOutput.channels;
// Each buffer is a wake-up of SDL's audio thread: at 1024 frames 43 a second, a third of a
// window run's CPU. At 4096 the heard row is still estimated within a video frame (the live
// offset of bench/sync.sh, -7 to +9 ms), and the music is only made further ahead.
constexpr Uint16 DeviceBufferFrames = 4096;
// What a sound server holds beyond our buffer when it asks for the next, as a share of it.
constexpr std::uint64_t ServerShareNumerator = 3;
constexpr std::uint64_t ServerShareDenominator = 5;
// The music is rendered at least this far ahead of what the device has been handed: a row
// that begins within it is known before it is heard, and a music wait sleeps until that row
// instead of waking at every callback to learn that none has begun yet. About a row at the
// default tempo; the sound itself is the same, only made earlier. It is made this much at a
// time, once every few callbacks: woken from its sleep, libopenmpt takes several times
// longer over a callback's worth than it does awake, so one long render costs less than many.
constexpr std::size_t RenderAheadFrames = 8192;
// Rendering ahead in pieces of this size while skipping keeps many small polls cheap.
constexpr std::uint64_t SkipRenderAheadFrames = 512;

void audio_callback(void* userdata, Uint8* stream, int length) {
    const auto frames = static_cast<std::size_t>(length) / (Channels * sizeof(std::int16_t));
    static_cast<SdlAudio*>(userdata)->render_audio(reinterpret_cast<std::int16_t*>(stream), frames);
}

}  // namespace

SdlAudio::SdlAudio(std::string program, std::string audio_error)
    : program_(std::move(program)), audio_error_(std::move(audio_error)) {}

SdlAudio::~SdlAudio() { close(); }

void SdlAudio::set_latency(double seconds) {
    std::lock_guard lock(mutex_);
    latency_frames_ = seconds * SampleRate;
}

bool SdlAudio::open() {
    if (device_ != 0 || silent_) return true;
    if (!audio_error_.empty()) return play_silent(audio_error_);
    SDL_AudioSpec want{};
    want.freq = SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = Channels;
    want.samples = DeviceBufferFrames;
    want.callback = audio_callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes, so the player always
    // renders 44.1 kHz 16-bit stereo.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return play_silent(SDL_GetError());
    {
        std::lock_guard lock(mutex_);
        buffer_frames_ = have.samples;
        // SDL asks a sound server (PulseAudio, and PipeWire through it) for one more buffer
        // of its own, which holds some three fifths of it when we hand over the next:
        // measured with a null sink's monitor, at 1024 frames the music came 11-17 ms after
        // the estimate of one buffer, and at 4096 frames half a buffer more left it 4-10 ms
        // early.
        const char* driver = SDL_GetCurrentAudioDriver();
        const bool server = driver && (std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pipewire") == 0);
        server_frames_ = server ? have.samples * ServerShareNumerator / ServerShareDenominator : 0;
        called_back_ = false;
    }
    device_ = device;
    ++opens_;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

bool SdlAudio::play_silent(const std::string& why) {
    // A machine without a sound device (a server, a session over ssh) still shows the demo:
    // its scenes wait for the music's rows, which are rendered in step with virtual time.
    std::cerr << program_ << ": no sound output, playing without it: " << why << "\n";
    silent_ = true;
    return true;
}

void SdlAudio::output_lost() {
    if (lost_) return;
    lost_ = true;
    std::cerr << program_ << ": the sound output was lost, playing on without it\n";
}

int SdlAudio::sample_rate() { return SampleRate; }

void SdlAudio::attach_music(CardPlayer* player) {
    std::lock_guard lock(mutex_);
    // A module that stops fades out after what the device has been handed, instead of
    // breaking off; the device plays the fade before its silence.
    if (player_ && !player && !skipping_)
        ahead_.fade_out(*player_);
    else
        ahead_.clear();
    player_ = player;
    rows_handed_ = 0;
    last_heard_ = 0;
    // The device plays on between two modules: the callbacks of the silence before this one
    // say nothing of when its first frame is heard, the next callback does.
    if (player) called_back_ = false;
    music_start_ps_ = now_ps();
    hand_over();
}

std::uint64_t SdlAudio::render_in_step(std::uint64_t now_ps) {
    const std::uint64_t frame = frame_at_ps(now_ps - music_start_ps_, SampleRate);
    while (player_->frames_rendered() <= frame + SkipRenderAheadFrames) {
        ahead_.render(*player_, SkipRenderAheadFrames);
        ahead_.drop_before(*player_, frame);
    }
    ahead_.drop_before(*player_, frame);
    return frame;
}

bool SdlAudio::set_skipping(bool skipping) {
    std::lock_guard lock(mutex_);
    if (skipping == skipping_) return false;
    if (!skipping && player_) {
        // The device goes on from exactly the frame the skip came to; as after the silence
        // between two modules, the next callback tells when that frame is heard.
        last_heard_ = render_in_step(now_ps());
        called_back_ = false;
    }
    skipping_ = skipping;
    hand_over();
    return true;
}

void SdlAudio::halt(bool halted) {
    if (device_ != 0) SDL_PauseAudioDevice(device_, halted ? 1 : 0);
}

void SdlAudio::render_audio(std::int16_t* interleaved, std::size_t frames) {
    std::lock_guard lock(mutex_);
    // While skipping the device plays silence; after, what the skip rendered ahead first.
    if (player_ && !skipping_) {
        const std::size_t queued = ahead_.queued();
        // Topped up behind what the device has yet to get.
        if (queued < frames + RenderAheadFrames) ahead_.render(*player_, frames + 2 * RenderAheadFrames - queued);
        std::memcpy(interleaved, ahead_.front(), frames * Channels * sizeof(std::int16_t));
        ahead_.take(frames);
    } else {
        // What is left of a stopped module's fade, then silence.
        const std::size_t fade = player_ ? 0 : std::min(frames, ahead_.queued());
        if (fade > 0) std::memcpy(interleaved, ahead_.front(), fade * Channels * sizeof(std::int16_t));
        ahead_.take(fade);
        std::memset(interleaved + fade * Channels, 0, (frames - fade) * Channels * sizeof(std::int16_t));
    }
    last_callback_ = Clock::now();
    called_back_ = true;
    hand_over();
}

void SdlAudio::hand_over() {
    const std::uint32_t sequence = heard_sequence_.load(std::memory_order_relaxed);
    heard_sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    heard_playing_.store(player_ != nullptr, std::memory_order_relaxed);
    heard_called_back_.store(called_back_, std::memory_order_relaxed);
    const std::uint64_t rendered = player_ ? player_->frames_rendered() : 0;
    const std::uint64_t queued = ahead_.queued();
    heard_rendered_.store(rendered - std::min(rendered, queued), std::memory_order_relaxed);
    heard_ahead_.store(rendered, std::memory_order_relaxed);
    heard_callback_.store(last_callback_.time_since_epoch().count(), std::memory_order_relaxed);
    const std::uint64_t rows = player_ ? player_->row_log().size() : 0;
    for (std::uint64_t i = std::max(rows_handed_, rows > RowRing ? rows - RowRing : 0); i < rows; ++i) {
        const RowStart& r = player_->row_log()[i];
        heard_ring_[i % RowRing].store(r.frame << 16 | std::uint64_t{r.order} << 8 | r.row, std::memory_order_relaxed);
    }
    rows_handed_ = rows;
    heard_rows_.store(rows, std::memory_order_relaxed);
    heard_sequence_.store(sequence + 2, std::memory_order_release);
}

SdlAudio::Heard SdlAudio::read_heard() const {
    Heard h;
    for (;;) {
        const std::uint32_t sequence = heard_sequence_.load(std::memory_order_acquire);
        if (sequence % 2 != 0) continue;  // the audio side is writing: a few stores, no render
        h.playing = heard_playing_.load(std::memory_order_relaxed);
        h.called_back = heard_called_back_.load(std::memory_order_relaxed);
        h.rendered = heard_rendered_.load(std::memory_order_relaxed);
        h.ahead = heard_ahead_.load(std::memory_order_relaxed);
        h.callback = Clock::time_point(Clock::duration(heard_callback_.load(std::memory_order_relaxed)));
        h.rows = heard_rows_.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < RowRing; ++i) h.ring[i] = heard_ring_[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (heard_sequence_.load(std::memory_order_relaxed) == sequence) return h;
    }
}

std::uint16_t SdlAudio::Heard::position_at(std::uint64_t frame) const {
    // The latest row that began at or before the frame; before the oldest kept, the oldest.
    const std::uint64_t oldest = rows > RowRing ? rows - RowRing : 0;
    for (std::uint64_t i = rows; i > oldest; --i) {
        const std::uint64_t r = ring[(i - 1) % RowRing];
        if ((r >> 16) <= frame || i - 1 == oldest) return static_cast<std::uint16_t>(r & 0xFFFF);
    }
    return 0;
}

std::uint64_t SdlAudio::Heard::next_change_after(std::uint64_t frame) const {
    for (std::uint64_t i = rows > RowRing ? rows - RowRing : 0; i < rows; ++i)
        if ((ring[i % RowRing] >> 16) > frame) return ring[i % RowRing] >> 16;
    return std::max(ahead, frame + 1);
}

double SdlAudio::heard_estimate(const Heard& heard, Clock::time_point wall) const {
    // The device is taken to play each chunk as it is handed over: the frame now heard is
    // one buffer back from the end of what was rendered, plus the time since then.
    const double since = std::chrono::duration<double>(wall - heard.callback).count();
    return static_cast<double>(heard.rendered) - static_cast<double>(buffer_frames_ + server_frames_) -
           latency_frames_ + since * SampleRate;
}

std::uint16_t SdlAudio::music_position() {
    if (skipping_ || silent_) {
        std::lock_guard lock(mutex_);
        return player_ ? player_->position_at(render_in_step(now_ps())) : 0;
    }
    const Heard heard = read_heard();
    if (!heard.playing) return 0;
    std::uint64_t frame = 0;
    if (heard.called_back && heard.rendered > 0)
        frame = static_cast<std::uint64_t>(
            std::clamp(heard_estimate(heard, Clock::now()), 0.0, static_cast<double>(heard.rendered)));
    // Jitter in the callbacks must not move the music backwards.
    last_heard_ = std::max(last_heard_, frame);
    return heard.position_at(last_heard_);
}

std::uint64_t SdlAudio::steady_until_in_step(std::uint64_t now_ps) {
    // As headless: the answer holds until the next row rendered begins.
    std::lock_guard lock(mutex_);
    if (!player_) return now_ps;
    const std::uint64_t frame = frame_at_ps(now_ps - music_start_ps_, SampleRate);
    if (player_->frames_rendered() <= frame) return now_ps;
    return music_start_ps_ + first_ps_of_frame(player_->next_change_after(frame), SampleRate);
}

std::optional<SdlAudio::Clock::time_point> SdlAudio::next_change_heard() {
    const Heard heard = read_heard();
    if (!heard.playing || !heard.called_back) return std::nullopt;
    // The next row rendered (or the end of what was rendered, by when the device will have
    // asked for more) is heard when the estimate reaches it; a little later, so that the
    // poll made then sees it.
    constexpr double Margin = 1e-4;
    const auto wall = Clock::now();
    const double to_go = static_cast<double>(heard.next_change_after(last_heard_)) - heard_estimate(heard, wall);
    if (to_go <= 0.0) return std::nullopt;
    return wall + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(to_go / SampleRate + Margin));
}

void SdlAudio::close() {
    if (silent_) {
        std::lock_guard lock(mutex_);
        silent_ = false;
        player_ = nullptr;
        hand_over();
        return;
    }
    if (device_ == 0) return;
    // Closing waits for the audio thread, which may be waiting for mutex_.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    std::lock_guard lock(mutex_);
    player_ = nullptr;
    hand_over();
}

}  // namespace host
