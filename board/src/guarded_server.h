// The HTTP server with a deadline for every request: a client that sends
// its request (headers and body) slowly, a byte now and then, is cut off
// when the request's time is up, however often it sends, not only when it
// stalls for a whole read timeout.
#pragma once

#include <httplib.h>

#include <chrono>

namespace board {

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(std::chrono::milliseconds request_deadline) : request_deadline_(request_deadline) {}

private:
    bool process_and_close_socket(socket_t sock) override;

    const std::chrono::milliseconds request_deadline_;
};

}  // namespace board
