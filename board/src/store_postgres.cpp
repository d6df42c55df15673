// The board's database in PostgreSQL, shared by any number of board
// processes. The queue is the pending rows: a verifier takes one with
// FOR UPDATE SKIP LOCKED inside a transaction that it keeps open while the
// replay runs, so that no other verifier takes the same row, and a verifier
// that dies (or loses its connection) gives the row back by rolling back.
#include <libpq-fe.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "store.h"
#include "store_internal.h"

namespace board {
namespace {

// One process at a time makes the tables: two at once could both find them
// missing.
std::string schema() { return "SELECT pg_advisory_xact_lock(7301);\n" + schema_sql("BIGINT", "BYTEA"); }

// A statement's name, by which run calls it, and its text.
struct Prepared {
    const char* name;
    const char* sql;
};

// Parameters are numbered in the order of the values given to run, and the casts fix the types of
// those that are not text. "verdict" touches only a pending row, so a second verdict changes
// nothing, and it empties the recording of a rejected game. "score" copies submitted_ms from the
// submission, which keeps the two tables' times equal.
constexpr Prepared statements[] = {
    {"insert", "INSERT INTO submissions (id, name, address, submitted_ms, recording, state) "
               "VALUES ($1, $2, $3, $4::bigint, $5::bytea, 'pending') ON CONFLICT (id) DO NOTHING"},
    {"find", "SELECT name, submitted_ms, state, reason, length_ms FROM submissions WHERE id = $1"},
    {"find_scores", "SELECT mode, score FROM scores WHERE submission_id = $1"},
    {"recording", "SELECT recording FROM submissions WHERE id = $1 AND state = 'accepted'"},
    {"best", "SELECT s.id, s.name, s.submitted_ms, s.length_ms, b.score FROM scores b "
             "JOIN submissions s ON s.id = b.submission_id WHERE b.mode = $1::int "
             "ORDER BY b.score DESC, b.submitted_ms, b.submission_id LIMIT $2::int"},
    {"claim", "SELECT id, recording FROM submissions WHERE state = 'pending' "
              "ORDER BY submitted_ms, id LIMIT 1 FOR UPDATE SKIP LOCKED"},
    {"verdict", "UPDATE submissions SET state = $2, reason = $3, length_ms = $4::bigint, "
                "recording = CASE WHEN $2 = 'accepted' THEN recording ELSE '\\x'::bytea END "
                "WHERE id = $1 AND state = 'pending'"},
    {"score", "INSERT INTO scores (submission_id, mode, score, submitted_ms) "
              "SELECT id, $2::int, $3::int, submitted_ms FROM submissions WHERE id = $1"},
    {"counts", "SELECT state, count(*) FROM submissions GROUP BY state"},
};

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// libpq leaves freeing a result to its caller; the pointer does it on every path.
Result wrap(PGresult* result) { return Result(result, PQclear); }

// One connection with its statements prepared.
class Connection {
public:
    // A failed connection throws nothing: it leaves prepared_ false, and the next usable tries
    // again.
    explicit Connection(const std::string& url) : url_(url) { connect(); }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Reconnects when the connection was lost (a database restarted).
    bool usable() {
        // This sees only a loss that libpq has already noticed. A connection that died while idle
        // can pass here and fail at its next statement.
        if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK && prepared_) {
            return true;
        }
        connect();
        return prepared_;
    }

    // Every value goes as text but the one at binary_value (a bytea).
    Result run(const char* name, const std::vector<std::string>& values, bool binary_result = false,
               int binary_value = -1) {
        // The pointers lead into values and hold for the length of this call, which is enough
        // because PQexecPrepared waits for the result.
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const std::string& value : values) {
            pointers.push_back(value.data());
            lengths.push_back(static_cast<int>(value.size()));
            // Before the push, the size of formats is the index of the current value; the default
            // of -1 matches none. libpq uses the lengths for binary values only and reads text up
            // to its terminating zero.
            formats.push_back(static_cast<int>(formats.size()) == binary_value ? 1 : 0);
        }
        // The result format holds for all columns. Ask for binary only where number() is not used
        // on the result, since that reads decimal text.
        Result result = wrap(PQexecPrepared(conn_, name, static_cast<int>(values.size()), pointers.data(),
                                            lengths.data(), formats.data(), binary_result ? 1 : 0));
        if (!succeeded(result)) {
            note_failure();
        }
        return result;
    }

    // For SQL without parameters, here the steps of a transaction.
    bool command(const char* sql) {
        const Result result = wrap(PQexec(conn_, sql));
        const bool ok = succeeded(result);
        if (!ok) {
            note_failure();
        }
        return ok;
    }

    static bool succeeded(const Result& result) {
        // libpq can return null, for example when memory runs out; that counts as a failure.
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

private:
    void connect() {
        // PQfinish accepts null, so the first connection and a reconnection take the same path. A
        // new session has no prepared statements, hence the reset of prepared_.
        PQfinish(conn_);
        prepared_ = false;
        conn_ = PQconnectdb(url_.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            return;
        }
        // The schema's notices ("already exists, skipping") for every new
        // connection are no news.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
        // The tables before the statements that name them; the first
        // connection of the first process makes them.
        if (!succeeded(wrap(PQexec(conn_, "BEGIN"))) || !succeeded(wrap(PQexec(conn_, schema().c_str()))) ||
            !succeeded(wrap(PQexec(conn_, "COMMIT")))) {
            // prepared_ is still false here, so the next usable starts over with a new connection
            // and does not go on inside the failed transaction.
            std::fprintf(stderr, "loopchase-board: the tables: %s", PQerrorMessage(conn_));
            return;
        }
        for (const Prepared& statement : statements) {
            if (!succeeded(wrap(PQprepare(conn_, statement.name, statement.sql, 0, nullptr)))) {
                return;
            }
        }
        // Set only once the tables and all the statements are there, so that true means every name
        // can be run.
        prepared_ = true;
    }

    // A statement can fail on a healthy connection, which then stays in use; only a lost one has
    // to be set up again.
    void note_failure() {
        if (PQstatus(conn_) != CONNECTION_OK) {
            prepared_ = false;
        }
    }

    std::string url_;
    PGconn* conn_ = nullptr;
    bool prepared_ = false;
};

// Takes the length from libpq because a recording may hold zero bytes. A NULL column gives an
// empty string.
std::string value(const Result& result, int row, int column) {
    return std::string(PQgetvalue(result.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(result.get(), row, column)));
}

std::int64_t number(const Result& result, int row, int column) {
    return std::strtoll(PQgetvalue(result.get(), row, column), nullptr, 10);
}

class PostgresStore;

// A connection borrowed from the pool, given back at the end of its scope.
class Borrowed {
public:
    // Waits until the pool has an idle connection.
    explicit Borrowed(PostgresStore& store);
    ~Borrowed();
    // A copy would give the same connection back twice, and two threads could then use it at once.
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    Connection* operator->() { return connection_; }
    Connection& operator*() { return *connection_; }

private:
    PostgresStore& store_;
    Connection* connection_;
};

// A claimed row and the transaction that locks it. It holds its pooled connection until it is
// destroyed, so each running replay leaves one fewer for requests. It must not outlive the store.
class PostgresClaim : public Claim {
public:
    // connection_ is taken from borrowed_, as the parameter has been moved from by then. This
    // relies on borrowed_ being declared first.
    PostgresClaim(std::unique_ptr<Borrowed> connection, std::string id, std::string recording)
        : borrowed_(std::move(connection)), connection_(**borrowed_), id_(std::move(id)),
          recording_(std::move(recording)) {}
    // The body runs before the members are destroyed, so the rollback is done before borrowed_
    // returns the connection to the pool.
    ~PostgresClaim() override {
        if (open_) {
            connection_.command("ROLLBACK");
        }
    }
    const std::string& id() const override { return id_; }
    const std::string& recording() const override { return recording_; }
    bool finish(const Verdict& verdict) override;

private:
    std::unique_ptr<Borrowed> borrowed_;
    Connection& connection_;
    std::string id_;
    std::string recording_;
    // True while the transaction still waits for finish to end it.
    bool open_ = true;
};

class PostgresStore : public Store {
public:
    // connections must be at least 1: with an empty pool, take would wait for ever. Connections
    // that fail to open stay in the pool and are retried when borrowed.
    PostgresStore(const std::string& url, int connections) {
        for (int i = 0; i < connections; ++i) {
            // Each connection is allocated on its own, so the pointers in idle_ stay valid while
            // pool_ grows.
            pool_.push_back(std::make_unique<Connection>(url));
            idle_.push_back(pool_.back().get());
        }
    }

    // Blocks without a time limit while all connections are out. The one returned last is handed
    // out first.
    Connection* take() {
        std::unique_lock lock(mutex_);
        returned_.wait(lock, [this] { return !idle_.empty(); });
        Connection* connection = idle_.back();
        idle_.pop_back();
        return connection;
    }

    void give_back(Connection* connection) {
        {
            const std::lock_guard lock(mutex_);
            idle_.push_back(connection);
        }
        // Notifies after the lock is released, so the woken thread does not have to wait for it.
        returned_.notify_one();
    }

    Outcome submit(const NewSubmission& s) override {
        Borrowed connection(*this);
        if (!connection->usable()) {
            return Outcome::unavailable;
        }
        // Value 4, the recording, goes as binary: its bytes need no escaping and may include
        // zeros.
        const Result result = connection->run(
            "insert", {s.id, s.name, s.address, std::to_string(s.submitted_ms), s.recording}, false, 4);
        if (!Connection::succeeded(result)) {
            return Outcome::unavailable;
        }
        // A conflict on the id is no error: the statement succeeds with "0" rows, which means that
        // the recording is already there.
        return std::string(PQcmdTuples(result.get())) == "1" ? Outcome::done : Outcome::exists;
    }

    std::optional<Submission> find(const std::string& id, bool& reachable) override {
        Borrowed connection(*this);
        reachable = connection->usable();
        if (!reachable) {
            return std::nullopt;
        }
        const Result row = connection->run("find", {id});
        const Result scores = connection->run("find_scores", {id});
        reachable = Connection::succeeded(row) && Connection::succeeded(scores);
        // No row while reachable is true means an unknown id.
        if (!reachable || PQntuples(row.get()) != 1) {
            return std::nullopt;
        }
        Submission found{id, value(row, 0, 0), number(row, 0, 1), parse_state(value(row, 0, 2)),
                         value(row, 0, 3), number(row, 0, 4), {}};
        for (int i = 0; i < PQntuples(scores.get()); ++i) {
            const std::int64_t mode = number(scores, i, 0);
            // The mode becomes an array index, so a stored value outside the range is passed over.
            if (mode >= 0 && mode < mode_count) {
                found.scores[mode] = static_cast<std::int32_t>(number(scores, i, 1));
            }
        }
        return found;
    }

    std::optional<std::string> recording(const std::string& id, bool& reachable) override {
        Borrowed connection(*this);
        reachable = connection->usable();
        if (!reachable) {
            return std::nullopt;
        }
        // Asks for binary to get the raw bytes; as text, a bytea would arrive escaped.
        const Result result = connection->run("recording", {id}, true);
        reachable = Connection::succeeded(result);
        if (!reachable || PQntuples(result.get()) != 1) {
            return std::nullopt;
        }
        return value(result, 0, 0);
    }

    std::vector<BoardEntry> best(int mode, int count, bool& reachable) override {
        Borrowed connection(*this);
        std::vector<BoardEntry> entries;
        reachable = connection->usable();
        if (!reachable) {
            return entries;
        }
        const Result result = connection->run("best", {std::to_string(mode), std::to_string(count)});
        reachable = Connection::succeeded(result);
        for (int i = 0; reachable && i < PQntuples(result.get()); ++i) {
            entries.push_back({value(result, i, 0), value(result, i, 1), number(result, i, 2), number(result, i, 3),
                               static_cast<std::int32_t>(number(result, i, 4))});
        }
        return entries;
    }

    std::unique_ptr<Claim> claim() override {
        // On the heap because the claim takes it over. On the early returns it goes out of scope
        // and the connection returns to the pool.
        auto connection = std::make_unique<Borrowed>(*this);
        if (!(*connection)->usable() || !(*connection)->command("BEGIN")) {
            return nullptr;
        }
        // Binary for the recording's sake; the id is text and has the same bytes in either format.
        const Result result = (*connection)->run("claim", {}, true);
        // An empty queue ends here as well. The transaction must be closed before the connection
        // goes back, or the next borrower would work inside it.
        if (!Connection::succeeded(result) || PQntuples(result.get()) != 1) {
            (*connection)->command("ROLLBACK");
            return nullptr;
        }
        return std::make_unique<PostgresClaim>(std::move(connection), value(result, 0, 0), value(result, 0, 1));
    }

    std::array<std::int64_t, 3> counts(bool& reachable) override {
        Borrowed connection(*this);
        // GROUP BY returns no row for a state without submissions, so the zeros set here stand for
        // those.
        std::array<std::int64_t, 3> counts{};
        reachable = connection->usable();
        if (!reachable) {
            return counts;
        }
        const Result result = connection->run("counts", {});
        reachable = Connection::succeeded(result);
        for (int i = 0; reachable && i < PQntuples(result.get()); ++i) {
            // The enum's order (pending 0, accepted 1, rejected 2) is the order of the counts.
            counts[static_cast<int>(parse_state(value(result, i, 0)))] = number(result, i, 1);
        }
        return counts;
    }

    bool ready() {
        Borrowed connection(*this);
        return connection->usable();
    }

private:
    std::vector<std::unique_ptr<Connection>> pool_;
    std::vector<Connection*> idle_;
    std::mutex mutex_;
    std::condition_variable returned_;
};

Borrowed::Borrowed(PostgresStore& store) : store_(store), connection_(store.take()) {}
Borrowed::~Borrowed() { store_.give_back(connection_); }

// Runs inside the transaction that claim began, so the state and the scores are stored together or
// not at all.
bool PostgresClaim::finish(const Verdict& verdict) {
    // Every path below ends the transaction itself, and the destructor must not send a second
    // rollback.
    open_ = false;
    const Result updated = connection_.run(
        "verdict", {id_, verdict.accepted ? "accepted" : "rejected", verdict.reason, std::to_string(verdict.length_ms)});
    // An update that matched no pending row also succeeds, so the number of rows has to be checked
    // too.
    bool stored = Connection::succeeded(updated) && std::string(PQcmdTuples(updated.get())) == "1";
    // Stops at the first failed insert. A rejected game stores no scores, and a mode that was not
    // played gets no row.
    for (int mode = 0; stored && verdict.accepted && mode < mode_count; ++mode) {
        if (verdict.scores[mode]) {
            stored = Connection::succeeded(connection_.run(
                "score", {id_, std::to_string(mode), std::to_string(*verdict.scores[mode])}));
        }
    }
    // If the connection is lost, this rollback fails too, but the server then drops the
    // transaction itself; either way the row is pending again.
    if (!stored) {
        connection_.command("ROLLBACK");
        return false;
    }
    return connection_.command("COMMIT");
}

}  // namespace

std::unique_ptr<Store> open_postgres_store(const std::string& url, int connections) {
    auto store = std::make_unique<PostgresStore>(url, connections);
    // Checks one connection only. The others are set up again when borrowed, should they have
    // failed.
    if (!store->ready()) {
        std::fprintf(stderr, "loopchase-board: the PostgreSQL database cannot be reached or set up\n");
        return nullptr;
    }
    return store;
}

}  // namespace board
