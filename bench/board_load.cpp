// Requests to the score board on a fixed schedule (open loop), from threads
// that each keep one connection, every answer timed from the moment it was
// due, so that a slow answer delays no measurement after it.
//
//   loopchase_board_load PORT RATE SECONDS THREADS get PATH
//   loopchase_board_load PORT RATE SECONDS THREADS submit RECORDING
//
// submit sends the recording with a comment line of its own each time (a
// new submission each time). Prints "latency_ms p50 p99 max", the count
// answered and the count failed.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Plan {
    int port = 0;
    double rate = 0;
    double seconds = 0;
    int threads = 0;
    bool submit = false;
    std::string target;  // the path, or the recording's bytes
};

struct Results {
    std::mutex mutex;
    std::vector<double> latencies_ms;
    int failed = 0;
};

void send_requests(const Plan& plan, Clock::time_point start, std::atomic<long>& next, Results& results) {
    httplib::Client client("127.0.0.1", plan.port);
    client.set_keep_alive(true);
    // A request goes out in two writes too; the loader must not wait for
    // the board's delayed acknowledgement.
    client.set_tcp_nodelay(true);
    client.set_read_timeout(30, 0);
    const long count = static_cast<long>(plan.rate * plan.seconds);
    for (long i = next++; i < count; i = next++) {
        const auto due = start + std::chrono::nanoseconds(static_cast<long long>(i * 1e9 / plan.rate));
        std::this_thread::sleep_until(due);
        httplib::Result answer =
            plan.submit ? client.Post(("/api/submissions?name=load" + std::to_string(i)).c_str(),
                                      plan.target + "# load " + std::to_string(i) + "\n", "application/octet-stream")
                        : client.Get(plan.target.c_str());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - due).count();
        const bool ok = answer && (answer->status == 200 || answer->status == 202);
        const std::lock_guard lock(results.mutex);
        if (ok) {
            results.latencies_ms.push_back(ms);
        } else {
            ++results.failed;
        }
    }
}

double at(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) {
        return 0.0;
    }
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(sorted.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fputs("usage: loopchase_board_load PORT RATE SECONDS THREADS get PATH | submit RECORDING\n", stderr);
        return 2;
    }
    Plan plan{std::atoi(argv[1]), std::atof(argv[2]), std::atof(argv[3]), std::atoi(argv[4]),
              std::string(argv[5]) == "submit", argv[6]};
    if (plan.submit) {
        std::ifstream in(argv[6], std::ios::binary);
        plan.target.assign(std::istreambuf_iterator<char>(in), {});
    }
    Results results;
    std::atomic<long> next{0};
    const auto start = Clock::now() + std::chrono::milliseconds(100);
    std::vector<std::thread> threads;
    for (int i = 0; i < plan.threads; ++i) {
        threads.emplace_back([&] { send_requests(plan, start, next, results); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::sort(results.latencies_ms.begin(), results.latencies_ms.end());
    std::printf("latency_ms %.2f %.2f %.2f\nanswered %zu\nfailed %d\n", at(results.latencies_ms, 0.5),
                at(results.latencies_ms, 0.99), results.latencies_ms.empty() ? 0.0 : results.latencies_ms.back(),
                results.latencies_ms.size(), results.failed);
    return 0;
}
