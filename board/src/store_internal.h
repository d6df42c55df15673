// The two kinds of database behind open_store.
#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace board {

State parse_state(const std::string& name);

// The two tables and their indexes, made where they are missing, in the
// words both databases take: only the types of a 64-bit whole number and of
// a string of bytes are each database's own.
std::string schema_sql(const char* wide_integer, const char* bytes);

std::unique_ptr<Store> open_sqlite_store(const std::string& path);
// A pool of the given number of connections for the server's threads;
// every claim has a connection of its own.
std::unique_ptr<Store> open_postgres_store(const std::string& url, int connections);

}  // namespace board
