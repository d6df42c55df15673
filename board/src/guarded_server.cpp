/*
 * Serves each HTTP connection on a socket stream that knows when the current request must be over.
 * A connection is first counted against its peer address, then served request by request, then
 * uncounted and closed. The serving loop moves the stream's deadline twice per request, once for
 * the idle wait and once for the request itself, and every wait of the stream is cut to what is
 * left of it. The counts are shared by the server's threads and are touched only under the mutex.
 */
#include "guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace board {
namespace {

using Clock = std::chrono::steady_clock;

// For a family other than IPv4 and IPv6 the address becomes empty and the port keeps its old
// value.
void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// A socket whose reads and writes wait at most their timeout and never past
// the request's deadline.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout)
        : sock_(sock), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

    void start_request(Clock::time_point deadline) { deadline_ = deadline; }

    // Waits for the shorter of the timeout and the time left: with a timeout of 5000 ms and 1200
    // ms to the deadline, poll gets 1200. Once the deadline has passed it fails without polling,
    // which also keeps a negative number, meaning forever, away from poll.
    bool wait(short events, std::chrono::milliseconds timeout) const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        const auto wait_ms = std::min(timeout, left);
        if (wait_ms.count() <= 0) {
            return false;
        }
        pollfd fd{sock_, events, 0};
        int ready = 0;
        do {
            ready = poll(&fd, 1, static_cast<int>(wait_ms.count()));
        } while (ready < 0 && errno == EINTR);
        return ready > 0;
    }

    // Bytes already in the buffer count as readable without a look at the socket or the deadline.
    // Polling alone would miss a next request that came in together with the last one.
    bool is_readable() const override { return buffered_ < filled_ || wait(POLLIN, read_timeout_); }
    bool is_writable() const override { return wait(POLLOUT, write_timeout_); }

    // Reads go through a buffer: the request's lines are read a byte at a
    // time.
    ssize_t read(char* ptr, size_t size) override {
        if (buffered_ == filled_) {
            if (!is_readable()) {
                return -1;
            }
            // A large read skips the buffer. This keeps the bytes in order only because the buffer
            // is known to be empty here.
            if (size >= buffer_.size()) {
                return recv(sock_, ptr, size, 0);
            }
            const ssize_t got = recv(sock_, buffer_.data(), buffer_.size(), 0);
            // At the end of the stream or on an error both indexes stay equal, so the buffer still
            // counts as empty.
            if (got <= 0) {
                return got;
            }
            buffered_ = 0;
            filled_ = static_cast<std::size_t>(got);
        }
        // May return less than asked for: with 100 bytes buffered, a read of 300 gets 100 and the
        // caller reads again.
        const std::size_t n = std::min(size, filled_ - buffered_);
        std::memcpy(ptr, buffer_.data() + buffered_, n);
        buffered_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        // A peer that has gone gives an error here instead of a SIGPIPE. The count returned may be
        // below size.
        return send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            address_of(address, ip, port);
        }
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            address_of(address, ip, port);
        }
    }

    socket_t socket() const override { return sock_; }

private:
    socket_t sock_;
    std::chrono::milliseconds read_timeout_;
    std::chrono::milliseconds write_timeout_;
    // Already over at construction, so waits fail until start_request sets a real deadline.
    Clock::time_point deadline_ = Clock::now();
    std::array<char, 4096> buffer_{};
    std::size_t buffered_ = 0;  // the first byte not read yet
    std::size_t filled_ = 0;
};

std::chrono::milliseconds to_ms(time_t sec, time_t usec) {
    return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

}  // namespace

bool GuardedServer::widen_backlog(int connections) {
    // Listening again on a listening socket changes only its backlog.
    return ::listen(svr_sock_.load(), connections) == 0;
}

// With a bound of 16, the seventeenth connection of an address is refused. A refusal leaves the
// count as it was, so only a true result may be paired with leave.
bool GuardedServer::enter(const std::string& address) {
    const std::lock_guard lock(mutex_);
    int& open = open_[address];
    if (connections_per_address_ > 0 && open >= connections_per_address_) {
        return false;
    }
    ++open;
    return true;
}

void GuardedServer::leave(const std::string& address) {
    const std::lock_guard lock(mutex_);
    // An address is dropped with its last connection, so the map holds only addresses that are
    // connected now.
    if (--open_[address] <= 0) {
        open_.erase(address);
    }
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    std::string address;
    int port = 0;
    // This short-lived stream only asks for the peer's address; its zero timeouts are not used.
    DeadlineStream(sock, {}, {}).get_remote_ip_and_port(address, port);
    bool ok = false;
    if (enter(address)) {
        ok = serve(sock);
        leave(address);
    }
    // A refused connection also ends up here, closed without any answer.
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}

bool GuardedServer::serve(socket_t sock) {
    // An answer goes out in two writes, its head and its body: without
    // this the body would wait for the client's delayed acknowledgement.
    const int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    DeadlineStream stream(sock, to_ms(read_timeout_sec_, read_timeout_usec_),
                          to_ms(write_timeout_sec_, write_timeout_usec_));
    bool ok = true;
    for (std::size_t left = keep_alive_max_count_; left > 0 && is_running(); --left) {
        // The wait for the next request of a kept-alive connection has a
        // deadline of its own, the keep-alive timeout.
        stream.start_request(Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_));
        if (!stream.is_readable()) {
            break;
        }
        // The request's time starts when its first bytes are there, so idle time before it does
        // not count.
        stream.start_request(Clock::now() + request_deadline_);
        bool closed = false;
        // The second argument tells httplib that this is the last request the connection may make,
        // so it can announce the close in its answer.
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!ok || closed) {
            break;
        }
    }
    return ok;
}

}  // namespace board
