/*
 * Holds what the databases have in common: the stored names of the states, the schema, and the
 * choice of database by the start of its address. Each kind of store gives schema_sql its own
 * column types and reads states back through parse_state.
 */
#include "store.h"

#include <cstdio>

#include "store_internal.h"

namespace board {

const char* state_name(State state) {
    switch (state) {
    case State::accepted:
        return "accepted";
    case State::rejected:
        return "rejected";
    case State::pending:
        break;
    }
    return "pending";
}

// The inverse of state_name. Text that is neither "accepted" nor "rejected" reads as pending, so
// this cannot fail.
State parse_state(const std::string& name) {
    if (name == "accepted") {
        return State::accepted;
    }
    return name == "rejected" ? State::rejected : State::pending;
}

// Can be run on a database that already has the tables, since each statement creates only what is
// missing. scores repeats submitted_ms so that its index alone can give a board's order.
std::string schema_sql(const char* wide_integer, const char* bytes) {
    const std::string wide = wide_integer;
    return "CREATE TABLE IF NOT EXISTS submissions (\n"
           "    id TEXT PRIMARY KEY,\n"
           "    name TEXT NOT NULL,\n"
           "    address TEXT NOT NULL,\n"
           "    submitted_ms " + wide + " NOT NULL,\n"
           "    recording " + bytes + " NOT NULL,\n"
           "    state TEXT NOT NULL,\n"
           "    reason TEXT NOT NULL DEFAULT '',\n"
           "    length_ms " + wide + " NOT NULL DEFAULT 0);\n"
           // The queue: the oldest pending first, in the order a claim takes them.
           "CREATE INDEX IF NOT EXISTS pending_submissions ON submissions (submitted_ms, id) "
           "WHERE state = 'pending';\n"
           "CREATE TABLE IF NOT EXISTS scores (\n"
           "    submission_id TEXT NOT NULL REFERENCES submissions (id),\n"
           "    mode INTEGER NOT NULL,\n"
           "    score INTEGER NOT NULL,\n"
           "    submitted_ms " + wide + " NOT NULL,\n"
           "    PRIMARY KEY (submission_id, mode));\n"
           // The board: highest first, the earlier first among equals.
           "CREATE INDEX IF NOT EXISTS scores_by_mode ON scores (mode, score DESC, submitted_ms, submission_id);\n";
}

std::unique_ptr<Store> open_store(const std::string& where, int connections) {
    // rfind with position 0 tests only the start of the string. The seven characters of "sqlite:"
    // are cut off, while a PostgreSQL URL is passed on whole.
    if (where.rfind("sqlite:", 0) == 0) {
        return open_sqlite_store(where.substr(7));
    }
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) {
        return open_postgres_store(where, connections);
    }
    std::fprintf(stderr, "loopchase-board: %s: neither sqlite:PATH nor a postgresql:// URL\n", where.c_str());
    return nullptr;
}

}  // namespace board
