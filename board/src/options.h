// The board's command line.
#pragma once

#include <cstdint>
#include <string>

#include "verifier.h"

namespace board {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8090;
    std::string data = "board-data";  // the only folder the board writes
    std::string database;             // empty: sqlite in the data folder
    std::string web;                  // the browser build's folder, served under /play/
    std::string work;                 // where replays play; empty: DATA/work
    Verifier verifier;
    int verifier_threads = 1;
    // Each connection holds a thread while it is open (kept alive at most
    // 2 s between requests).
    int http_threads = 64;
    std::size_t max_body = 1 << 20;
    std::size_t max_name = 32;
    int submissions_per_minute = 30;
    bool trust_proxy = false;  // take the client's address from X-Forwarded-For
    // Connections one address may hold open at once (not behind a proxy).
    int connections_per_address = 16;
    int request_seconds = 10;  // the whole of one request, however slowly it comes
};

// The options, or the program ends with status 2 after the usage.
Options parse_options(int argc, char** argv);

}  // namespace board
