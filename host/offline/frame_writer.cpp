// The frames of --frames, encoded on worker threads and written in order by one more.
#include "host/offline/frame_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "host/offline/output_file.h"
#include "os/utf8.h"
#include "os/this_process.h"

namespace host {

namespace {

// The frames waiting at most, most of them a picture again: through a still scene the run
// goes on ahead of the writer, so that the encoders already make the next scene's new
// pictures (a fade's, each frame its own) while the files of this one are written.
constexpr std::size_t MaxFrames = 2048;
// A picture deflates in about twice the time its file takes to be put in place, so that a
// few encoders keep up with the writer through a run of new pictures; each more only wakes and
// sleeps more often (chapter one: 330-390 ms of CPU with one, 360-420 with four, 430-460
// with eight, in the same wall time).
constexpr unsigned MaxEncoders = 4;

}  // namespace

std::string frame_path(const std::string& folder, unsigned number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06u.png", number);
    return folder + "/" + name;
}

std::optional<unsigned> frame_number(const std::string& path) {
    const std::string name = os::path_utf8(os::utf8_path(path).filename());
    unsigned number = 0;
    int used = 0;
    if (std::sscanf(name.c_str(), "frame_%u.png%n", &number, &used) != 1 || used != static_cast<int>(name.size()) ||
        "/" + name != frame_path("", number))
        return std::nullopt;
    return number;
}

void remove_frames_from(const std::string& folder, unsigned from) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(os::utf8_path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<unsigned> number = frame_number(os::path_utf8(it->path()));
        if (!number || *number < from) continue;
        std::error_code kind;
        if (std::filesystem::is_regular_file(it->symlink_status(kind)) && !kind) std::filesystem::remove(it->path(), kind);
    }
}

unsigned FrameWriter::default_encoders() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A build without threads (the web's) makes and writes each frame as it is added.
    return 0;
#endif
    // The CPUs this process may use, not the machine's: a run pinned to two starts one
    // encoder, not eight that take turns.
    const unsigned cores = os::usable_cpus();
    return std::clamp(cores > 2 ? cores - 2 : 1u, 1u, MaxEncoders);
}

FrameWriter::FrameWriter(unsigned encoders, std::size_t budget) : budget_(budget), in_line_(encoders == 0) {
    if (in_line_) return;
    threads_.emplace_back([this] { write_loop(); });
    for (unsigned i = 0; i < encoders; ++i) threads_.emplace_back([this] { encode_loop(); });
}

FrameWriter::~FrameWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    task_added_.notify_all();
    png_made_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void FrameWriter::add(std::string path, Encode encode, std::size_t held, Head head) {
    push(Frame{std::move(path), std::move(head), std::make_shared<Png>(), held}, std::move(encode));
}

void FrameWriter::add_again(std::string path) { push(Frame{std::move(path), nullptr, nullptr, 0}, nullptr); }

void FrameWriter::add_again(std::string path, Head head) {
    push(Frame{std::move(path), head ? std::move(head) : std::make_shared<const std::vector<std::uint8_t>>(), nullptr, 0},
         nullptr);
}

void FrameWriter::push(Frame frame, Encode encode) {
    const bool task = encode != nullptr;
    // A frame made anew is its head alone; one again has the head before's unless given its own.
    if (task || frame.head)
        last_head_ = frame.head;
    else
        frame.head = last_head_;
    if (in_line_) return write_in_line(frame, encode);
    std::unique_lock lock(mutex_);
    // A picture larger than the whole budget still goes, alone.
    frame_written_.wait(lock, [&] {
        return (frames_.size() < MaxFrames && (held_ + frame.held <= budget_ || held_ == 0)) || failed_;
    });
    if (failed_) return;
    if (task) {
        last_ = frame.png;
        tasks_.push_back(Task{frame.png, std::move(encode)});
        held_ += frame.held;
    } else {
        frame.png = last_;
    }
    const bool first = frames_.empty();
    frames_.push_back(std::move(frame));
    lock.unlock();
    if (task) task_added_.notify_one();
    // A frame again of a PNG made already is ready to be written at once.
    if (first) png_made_.notify_one();
}

bool FrameWriter::failed(std::string& path, std::string& why) const {
    const std::lock_guard lock(mutex_);
    if (!failed_) return false;
    path = failed_path_;
    why = failed_why_;
    return true;
}

bool FrameWriter::finish(std::string& path, std::string& why) {
    {
        std::unique_lock lock(mutex_);
        finishing_ = true;
        frame_written_.wait(lock, [this] { return frames_.empty() || failed_; });
    }
    return !failed(path, why);
}

bool FrameWriter::write_frame(const Frame& frame, std::string& why) {
    why = "the picture could not be encoded";
    if (!frame.png || !frame.png->made) return false;
    if (!frame.head || frame.head->empty()) return write_whole_file(frame.path, frame.png->bytes, why);
    // One buffer for the writer, kept: the file is put together in it and written in one piece.
    thread_local std::vector<std::uint8_t> file;
    file.assign(frame.head->begin(), frame.head->end());
    file.insert(file.end(), frame.png->bytes.begin(), frame.png->bytes.end());
    return write_whole_file(frame.path, file, why);
}

void FrameWriter::write_in_line(const Frame& frame, const Encode& encode) {
    if (failed_) return;
    if (encode) {
        frame.png->made = encode(frame.png->bytes);
        last_ = frame.png;
    }
    Frame written = frame;
    written.png = last_;
    std::string why;
    if (write_frame(written, why)) return;
    failed_ = true;
    failed_path_ = frame.path;
    failed_why_ = why;
}

void FrameWriter::encode_loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        task_added_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
        if (stopping_) return;
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        std::vector<std::uint8_t> bytes;
        const bool made = task.encode(bytes);
        lock.lock();
        task.png->bytes = std::move(bytes);
        task.png->made = made;
        task.png->done = true;
        // Only the frame first in line lets the writer go on.
        if (!frames_.empty() && frames_.front().png == task.png) png_made_.notify_one();
    }
}

void FrameWriter::write_loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        png_made_.wait(lock, [this] { return stopping_ || (!frames_.empty() && frames_.front().png->done); });
        if (stopping_) return;
        // The frame stays counted among the waiting until it is written; its PNG is no longer
        // changed by anyone.
        const Frame frame = frames_.front();
        lock.unlock();
        std::string why;
        const bool written = write_frame(frame, why);
        lock.lock();
        frames_.pop_front();
        held_ -= frame.held;
        if (!written) {
            // No frame after a missing one: a folder of frames has no gaps.
            failed_ = true;
            failed_path_ = frame.path;
            failed_why_ = why;
            frames_.clear();
            tasks_.clear();
            held_ = 0;
        }
        // The run waits for room only when the line is full: woken when half of it is written
        // it adds frames in a burst, not one a wake-up. At the end it waits for the last.
        const bool room = !finishing_ && frames_.size() <= MaxFrames / 2 && held_ <= budget_ / 2;
        if (room || frames_.empty() || !written) frame_written_.notify_one();
    }
}

}  // namespace host
