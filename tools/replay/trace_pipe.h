// The trace's lines, made and written in order on a thread of their own
// while the game plays on: the hash of the swarm alone is a chain of 2,400
// multiplications every frame. Built without threads (for Node), or where
// the thread cannot start, each line is written as its frame is sent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#if LOOPCHASE_TRACE_THREAD
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

#include "trace.h"

namespace replay {

class TracePipe {
public:
    explicit TracePipe(std::FILE* file);
    // Every frame sent reaches the file before the pipe is gone.
    ~TracePipe();
    TracePipe(const TracePipe&) = delete;
    TracePipe& operator=(const TracePipe&) = delete;

    // The slot to copy the next frame into, then hand on with send().
    TraceFrame& next();
    void send();
    // Returns once every frame sent is written to the file (not flushed).
    void drain();

private:
    static constexpr std::uint64_t slots = 64;
    // The writer is woken once this many frames wait, not for every one.
    static constexpr std::uint64_t batch = 16;

    void write_lines();
    TraceFrame& slot(std::uint64_t frame) { return ring_[frame % slots]; }

    std::FILE* file_;
    std::unique_ptr<TraceFrame[]> ring_;
    std::uint64_t sent_ = 0;
    std::uint64_t written_ = 0;
#if LOOPCHASE_TRACE_THREAD
    bool threaded_ = true;  // false when the writer's thread could not start
    bool draining_ = false;
    bool closing_ = false;
    std::mutex mutex_;
    std::condition_variable frames_waiting_;
    std::condition_variable frames_written_;
    std::thread writer_;
#endif
};

}  // namespace replay
