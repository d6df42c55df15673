#include "trace_pipe.h"

namespace replay {

#if LOOPCHASE_TRACE_THREAD

// Where no thread can start (no room left for its stack), the lines are
// written on the game's thread as each frame is sent.
TracePipe::TracePipe(std::FILE* file) : file_(file), ring_(std::make_unique<TraceFrame[]>(slots)) {
    try {
        writer_ = std::thread([this] { write_lines(); });
    } catch (const std::system_error&) {
        threaded_ = false;
    }
}

TracePipe::~TracePipe() {
    if (!threaded_) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    frames_waiting_.notify_one();
    writer_.join();
}

TraceFrame& TracePipe::next() {
    if (!threaded_) {
        return slot(sent_);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    frames_written_.wait(lock, [this] { return sent_ - written_ < slots; });
    return slot(sent_);
}

void TracePipe::send() {
    if (!threaded_) {
        write_trace_line(slot(sent_), file_);
        written_ = ++sent_;
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    ++sent_;
    if (sent_ - written_ >= batch) {
        frames_waiting_.notify_one();
    }
}

void TracePipe::drain() {
    if (!threaded_) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    draining_ = true;
    frames_waiting_.notify_one();
    frames_written_.wait(lock, [this] { return written_ == sent_; });
    draining_ = false;
}

void TracePipe::write_lines() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        frames_waiting_.wait(lock, [this] {
            return sent_ - written_ >= batch || (draining_ && sent_ != written_) || closing_;
        });
        const std::uint64_t from = written_;
        const std::uint64_t to = sent_;
        if (from == to) {
            return;  // closing, and nothing left
        }
        // The frames in [from, to) are the sender's no more: it waits for
        // room before it writes into a slot still to be written out.
        lock.unlock();
        for (std::uint64_t frame = from; frame < to; ++frame) {
            write_trace_line(slot(frame), file_);
        }
        lock.lock();
        written_ = to;
        frames_written_.notify_one();
    }
}

#else

TracePipe::TracePipe(std::FILE* file) : file_(file), ring_(std::make_unique<TraceFrame[]>(1)) {}

TracePipe::~TracePipe() = default;

TraceFrame& TracePipe::next() { return ring_[0]; }

void TracePipe::send() {
    write_trace_line(ring_[0], file_);
    ++sent_;
    written_ = sent_;
}

void TracePipe::drain() {}

#endif

}  // namespace replay
