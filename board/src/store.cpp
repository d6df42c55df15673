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

State parse_state(const std::string& name) {
    if (name == "accepted") {
        return State::accepted;
    }
    return name == "rejected" ? State::rejected : State::pending;
}

std::unique_ptr<Store> open_store(const std::string& where, int connections) {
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
