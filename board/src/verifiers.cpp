/*
 * Runs a fixed set of threads that each loop over claiming a queued submission, replaying it with
 * verify() and storing the verdict through the claim. The loops share the stop flag, the store and
 * a counter of wakes; the mutex guards only the counter, so replays run in parallel.
 */
#include "verifiers.h"

#include <cstdio>

namespace board {

namespace {
// How often an idle verifier looks at the queue for work that other board
// processes took in.
constexpr std::chrono::milliseconds idle_look{200};
// A replay that could not be run pauses its thread for longer, so that a lasting fault is not
// retried in a tight loop.
constexpr std::chrono::milliseconds after_a_fault{1000};
}  // namespace

Verifiers::Verifiers(Store& store, Verifier verifier, int threads) : store_(store), verifier_(std::move(verifier)) {
    for (int i = 0; i < threads; ++i) {
        // threads_ is the last member declared, so all that work() uses is built before the first
        // thread starts.
        threads_.emplace_back([this] { work(); });
    }
}

Verifiers::~Verifiers() {
    stopping_ = true;
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void Verifiers::wake() {
    {
        const std::lock_guard lock(mutex_);
        ++wakes_;
    }
    wake_.notify_one();
}

void Verifiers::rest(std::chrono::milliseconds how_long) {
    std::unique_lock lock(mutex_);
    const std::uint64_t seen = wakes_;
    // The count is compared with its value on entry, so a spurious wakeup goes on waiting.
    wake_.wait_for(lock, how_long, [&] { return stopping_ || wakes_ != seen; });
}

void Verifiers::work() {
    while (!stopping_) {
        const std::unique_ptr<Claim> claim = store_.claim();
        if (!claim) {
            rest(idle_look);
            continue;
        }
        const VerifyResult result = verify(verifier_, claim->id(), claim->recording());
        // An undecided result stores no verdict, whereas a rejection is decided and goes to
        // finish().
        if (!result.decided) {
            std::fprintf(stderr, "loopchase-board: %s left in the queue: %s\n", claim->id().c_str(),
                         result.problem.c_str());
            rest(after_a_fault);
            continue;
        }
        if (!claim->finish(result.verdict)) {
            std::fprintf(stderr, "loopchase-board: %s: the verdict could not be stored, it stays in the queue\n",
                         claim->id().c_str());
        }
    }
}

}  // namespace board
