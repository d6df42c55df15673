// The HTTP server with a deadline for every request: a client that sends
// its request (headers and body) slowly, a byte now and then, is cut off
// when the request's time is up, however often it sends, not only when it
// stalls for a whole read timeout.
#pragma once

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

// It also keeps one address from holding more than so many of the
// server's connections (and so its threads) at once.
class GuardedServer : public httplib::Server {
public:
    // connections_per_address 0: no such bound (behind a proxy, whose
    // address every connection has).
    GuardedServer(std::chrono::milliseconds request_deadline, int connections_per_address)
        : request_deadline_(request_deadline), connections_per_address_(connections_per_address) {}

    // After binding: the queue of connections not accepted yet, which
    // httplib keeps at 5, so that a burst of new connections is not
    // dropped (and then tried again by its clients a second later).
    bool widen_backlog(int connections);

private:
    bool process_and_close_socket(socket_t sock) override;
    bool serve(socket_t sock);
    bool enter(const std::string& address);
    void leave(const std::string& address);

    const std::chrono::milliseconds request_deadline_;
    const int connections_per_address_;
    std::mutex mutex_;
    std::unordered_map<std::string, int> open_;
};

}  // namespace board
