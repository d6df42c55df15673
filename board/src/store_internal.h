// The two kinds of database behind open_store.
#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace board {

State parse_state(const std::string& name);

std::unique_ptr<Store> open_sqlite_store(const std::string& path);
// A pool of the given number of connections for the server's threads;
// every claim has a connection of its own.
std::unique_ptr<Store> open_postgres_store(const std::string& url, int connections);

}  // namespace board
