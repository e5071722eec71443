// The frames of --frames: PNGs encoded on a few threads while the run goes on, written in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace host {

// The file of frame `number` (from 0) in the frames' folder: frame_000000.png on.
std::string frame_path(const std::string& folder, unsigned number);

// The number of the frame at path; none for a file of another name.
std::optional<unsigned> frame_number(const std::string& path);

// Removes the frames numbered `from` on that an earlier, longer run left in the folder: they
// would read as this run's. Nothing but files of the frames' names is touched.
void remove_frames_from(const std::string& folder, unsigned from);

// Each frame is written whole under its name (a temporary renamed, as every output of a run)
// one after the other in the order added, by a thread of its own; the PNGs are made on the
// encoder threads meanwhile. A frame's file may be a head of its own before the bytes made for
// it or for the frames before (a palette before image data they share). The pictures waiting
// hold no more than a budget of memory, and the frames that show the picture before them
// again are many more at most: adding one more waits for room.
class FrameWriter {
public:
    // Makes a frame's PNG, false when it cannot; it runs on an encoder thread, so it holds
    // its own copy of the picture.
    using Encode = std::function<bool(std::vector<std::uint8_t>& png)>;
    // The bytes a frame's file begins with, shared by the frames that have them.
    using Head = std::shared_ptr<const std::vector<std::uint8_t>>;

    // The memory the pictures waiting may hold, made or not: a run of new pictures a few
    // hundred long in mode 13h, a few dozen in text mode.
    static constexpr std::size_t DefaultBudget = std::size_t{32} << 20;

    // With no encoders, each frame is made and written as it is added, on the caller's thread.
    explicit FrameWriter(unsigned encoders = default_encoders(), std::size_t budget = DefaultBudget);
    // Stops the threads; the frames not yet written are not written.
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // A frame at path, its PNG made by encode from a picture of `held` bytes that it keeps
    // until the frame is written, after head where there is one. Nothing is added once a frame
    // has failed.
    void add(std::string path, Encode encode, std::size_t held, Head head = nullptr);
    // A frame at path with the file of the frame added before it, or with the bytes made for
    // it after another head.
    void add_again(std::string path);
    void add_again(std::string path, Head head);

    // The first frame that could not be made or written, and why; false while there is none.
    // No frame after it is written.
    bool failed(std::string& path, std::string& why) const;
    // Waits until every frame added is written, or one has failed; true when all were.
    bool finish(std::string& path, std::string& why);

    // Enough to keep the writer busy where every frame is new: a PNG takes longer to make
    // than its file to be put in place. Two cores are left to the run and the writer. None in
    // a build without threads.
    static unsigned default_encoders();

private:
    struct Png {
        std::vector<std::uint8_t> bytes;
        bool done = false;
        bool made = false;
    };
    struct Frame {
        std::string path;
        Head head;
        std::shared_ptr<Png> png;
        std::size_t held = 0;  // the bytes of its own picture; 0 for the picture before again
    };
    struct Task {
        std::shared_ptr<Png> png;
        Encode encode;
    };

    void push(Frame frame, Encode encode);
    void write_in_line(const Frame& frame, const Encode& encode);
    // The frame's file, head and PNG, written whole; false and why when it was not.
    static bool write_frame(const Frame& frame, std::string& why);
    void encode_loop();
    void write_loop();

    mutable std::mutex mutex_;
    // Each side waits on its own: the encoders for a task, the writer for the next frame's
    // PNG, the run for room (or for the end). One wake-up for each change that concerns it.
    std::condition_variable task_added_;
    std::condition_variable png_made_;
    std::condition_variable frame_written_;
    std::deque<Frame> frames_;  // added, not yet written, in order
    std::size_t held_ = 0;      // the bytes their pictures hold
    const std::size_t budget_;
    std::deque<Task> tasks_;    // PNGs not yet begun
    std::shared_ptr<Png> last_;  // the PNG of the frame added last, and its head
    Head last_head_;
    bool stopping_ = false;
    bool finishing_ = false;  // the run waits for every frame to be written
    bool failed_ = false;
    std::string failed_path_;
    std::string failed_why_;
    std::vector<std::thread> threads_;
    const bool in_line_;
};

}  // namespace host
