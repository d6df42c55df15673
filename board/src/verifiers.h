// The verifier threads of one board process: each takes a submission from
// the queue, replays it and stores the verdict, until stopped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "store.h"
#include "verifier.h"

namespace board {

class Verifiers {
public:
    Verifiers(Store& store, Verifier verifier, int threads);
    ~Verifiers();
    Verifiers(const Verifiers&) = delete;
    Verifiers& operator=(const Verifiers&) = delete;

    // A submission has come in: an idle thread looks at once.
    void wake();

private:
    void work();
    void rest(std::chrono::milliseconds how_long);

    Store& store_;
    const Verifier verifier_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t wakes_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace board
