// The board's database in one SQLite file. One process owns it: its
// verifiers share the queue through a set of the submissions taken.
#include <sqlite3.h>

#include <cstdio>
#include <mutex>
#include <set>

#include "store.h"
#include "store_internal.h"

namespace board {
namespace {

std::string schema() {
    return "PRAGMA journal_mode = WAL;\nPRAGMA synchronous = NORMAL;\n" + schema_sql("INTEGER", "BLOB");
}

// A prepared statement, reset and cleared for every use.
class Statement {
public:
    // A failed prepare leaves s_ null, which ok() reports; finalizing null does nothing.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr); }
    ~Statement() { sqlite3_finalize(s_); }
    // A copy would finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return s_ != nullptr; }
    // The reset comes first, since SQLite refuses to bind to a statement still in the middle of
    // its rows. A reset keeps the old values, so they are cleared too: a parameter left unbound is
    // then NULL, not the last call's value.
    sqlite3_stmt* use() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        return s_;
    }

private:
    sqlite3_stmt* s_ = nullptr;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary will do, such as the state
// word write_verdict passes. Parameters count from 1, columns from 0.
void bind(sqlite3_stmt* s, int i, const std::string& text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Serves text and recordings alike: the length comes from SQLite, so zero bytes inside survive.
// NULL and an empty blob both give a null pointer and become an empty string. The copy is needed
// because the pointer dies at the next step or reset.
std::string column_text(sqlite3_stmt* s, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(s, i));
    return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}

class SqliteStore;

// Keeps one id in the store's taken_ for as long as it lives. Destroyed without a stored verdict,
// it leaves the row pending, so a later claim() can hand it out again. The store must outlive it.
class SqliteClaim : public Claim {
public:
    SqliteClaim(SqliteStore& store, std::string id, std::string recording)
        : store_(store), id_(std::move(id)), recording_(std::move(recording)) {}
    ~SqliteClaim() override;
    const std::string& id() const override { return id_; }
    const std::string& recording() const override { return recording_; }
    bool finish(const Verdict& verdict) override;

private:
    SqliteStore& store_;
    std::string id_;
    std::string recording_;
};

// Callers share one connection and one set of statements, so mutex_ is held from use() to the last
// column read. sqlite3_changes() counts for the whole connection and needs the same lock.
class SqliteStore : public Store {
public:
    // A known id makes insert_ change no row. best_ puts the earlier submission first among equal
    // scores, then the smaller id, so the order is fixed. verdict_ touches only a pending row, so
    // a second verdict changes nothing; it also empties a rejected recording.
    explicit SqliteStore(sqlite3* db)
        : db_(db),
          insert_(db, "INSERT INTO submissions (id, name, address, submitted_ms, recording, state) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, 'pending') ON CONFLICT (id) DO NOTHING"),
          find_(db, "SELECT name, submitted_ms, state, reason, length_ms FROM submissions WHERE id = ?1"),
          find_scores_(db, "SELECT mode, score FROM scores WHERE submission_id = ?1"),
          recording_(db, "SELECT recording FROM submissions WHERE id = ?1 AND state = 'accepted'"),
          best_(db, "SELECT s.id, s.name, s.submitted_ms, s.length_ms, b.score FROM scores b "
                    "JOIN submissions s ON s.id = b.submission_id WHERE b.mode = ?1 "
                    "ORDER BY b.score DESC, b.submitted_ms, b.submission_id LIMIT ?2"),
          pending_(db, "SELECT id, recording FROM submissions WHERE state = 'pending' ORDER BY submitted_ms, id"),
          verdict_(db, "UPDATE submissions SET state = ?2, reason = ?3, length_ms = ?4, "
                       "recording = CASE WHEN ?2 = 'accepted' THEN recording ELSE x'' END "
                       "WHERE id = ?1 AND state = 'pending'"),
          score_(db, "INSERT INTO scores (submission_id, mode, score, submitted_ms) "
                     "SELECT id, ?2, ?3, submitted_ms FROM submissions WHERE id = ?1"),
          counts_(db, "SELECT state, count(*) FROM submissions GROUP BY state") {}
    // This body runs before the Statement members are finalized. sqlite3_close_v2 allows that and
    // frees the connection with its last statement, where sqlite3_close would refuse.
    ~SqliteStore() override {
        sqlite3_close_v2(db_);
    }

    bool ready() const {
        return insert_.ok() && find_.ok() && find_scores_.ok() && recording_.ok() && best_.ok() && pending_.ok() &&
               verdict_.ok() && score_.ok() && counts_.ok();
    }

    Outcome submit(const NewSubmission& submission) override {
        const std::lock_guard lock(mutex_);
        sqlite3_stmt* s = insert_.use();
        bind(s, 1, submission.id);
        bind(s, 2, submission.name);
        bind(s, 3, submission.address);
        sqlite3_bind_int64(s, 4, submission.submitted_ms);
        sqlite3_bind_blob(s, 5, submission.recording.data(), static_cast<int>(submission.recording.size()),
                          SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_DONE) {
            return Outcome::unavailable;
        }
        // A new id changes one row, a known one none: the row that is there keeps its first name
        // and address.
        return sqlite3_changes(db_) == 1 ? Outcome::done : Outcome::exists;
    }

    // Both statements run under one lock, so no verdict from this store can land between reading
    // the state and reading the scores.
    std::optional<Submission> find(const std::string& id, bool& reachable) override {
        const std::lock_guard lock(mutex_);
        reachable = true;
        sqlite3_stmt* s = find_.use();
        bind(s, 1, id);
        if (sqlite3_step(s) != SQLITE_ROW) {
            return std::nullopt;
        }
        Submission found;
        found.id = id;
        found.name = column_text(s, 0);
        found.submitted_ms = sqlite3_column_int64(s, 1);
        found.state = parse_state(column_text(s, 2));
        found.reason = column_text(s, 3);
        found.length_ms = sqlite3_column_int64(s, 4);
        sqlite3_stmt* scores = find_scores_.use();
        bind(scores, 1, id);
        while (sqlite3_step(scores) == SQLITE_ROW) {
            const int mode = sqlite3_column_int(scores, 0);
            // The mode indexes an array, so a row outside 0 to mode_count - 1 is skipped.
            if (mode >= 0 && mode < mode_count) {
                found.scores[mode] = sqlite3_column_int(scores, 1);
            }
        }
        return found;
    }

    std::optional<std::string> recording(const std::string& id, bool& reachable) override {
        const std::lock_guard lock(mutex_);
        reachable = true;
        sqlite3_stmt* s = recording_.use();
        bind(s, 1, id);
        if (sqlite3_step(s) != SQLITE_ROW) {
            return std::nullopt;
        }
        return column_text(s, 0);
    }

    std::vector<BoardEntry> best(int mode, int count, bool& reachable) override {
        const std::lock_guard lock(mutex_);
        reachable = true;
        sqlite3_stmt* s = best_.use();
        sqlite3_bind_int(s, 1, mode);
        sqlite3_bind_int(s, 2, count);
        std::vector<BoardEntry> entries;
        while (sqlite3_step(s) == SQLITE_ROW) {
            entries.push_back({column_text(s, 0), column_text(s, 1), sqlite3_column_int64(s, 2),
                               sqlite3_column_int64(s, 3), sqlite3_column_int(s, 4)});
        }
        return entries;
    }

    // Hands out the oldest pending submission that no living claim holds: with A, B and C pending
    // and A taken, it gives B. The mark is in memory only, so after a restart unfinished
    // submissions are simply pending again. Null means nothing is free.
    std::unique_ptr<Claim> claim() override {
        const std::lock_guard lock(mutex_);
        sqlite3_stmt* s = pending_.use();
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string id = column_text(s, 0);
            // Tests and marks in one step: second is false when the id was in the set already.
            if (taken_.insert(id).second) {
                return std::make_unique<SqliteClaim>(*this, std::move(id), column_text(s, 1));
            }
        }
        return nullptr;
    }

    std::array<std::int64_t, 3> counts(bool& reachable) override {
        const std::lock_guard lock(mutex_);
        reachable = true;
        // GROUP BY gives no row for a state without submissions, so the zeros must be there
        // beforehand.
        std::array<std::int64_t, 3> counts{};
        sqlite3_stmt* s = counts_.use();
        while (sqlite3_step(s) == SQLITE_ROW) {
            counts[static_cast<int>(parse_state(column_text(s, 0)))] = sqlite3_column_int64(s, 1);
        }
        return counts;
    }

    // Stores the verdict in one transaction, scores and all.
    bool store_verdict(const std::string& id, const Verdict& verdict) {
        const std::lock_guard lock(mutex_);
        // IMMEDIATE takes the write lock now, so waiting for another writer happens before the
        // first change.
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return false;
        }
        bool stored = write_verdict(id, verdict);
        // A rollback that succeeds also returns SQLITE_OK; the last operand keeps it from passing
        // as a stored verdict.
        stored = sqlite3_exec(db_, stored ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && stored;
        return stored;
    }

    // Called as a claim ends, after any verdict is committed. The row is then no longer pending,
    // so dropping the mark does not bring it back to the queue.
    void give_back(const std::string& id) {
        const std::lock_guard lock(mutex_);
        taken_.erase(id);
    }

private:
    // Expects the lock held and a transaction open, and must not lock mutex_ itself, as it is not
    // recursive. On false the caller rolls back, which also undoes scores written before the
    // failure.
    bool write_verdict(const std::string& id, const Verdict& verdict) {
        sqlite3_stmt* s = verdict_.use();
        bind(s, 1, id);
        bind(s, 2, verdict.accepted ? "accepted" : "rejected");
        bind(s, 3, verdict.reason);
        sqlite3_bind_int64(s, 4, verdict.length_ms);
        // No changed row means the id is unknown or has its verdict already.
        if (sqlite3_step(s) != SQLITE_DONE || sqlite3_changes(db_) != 1) {
            return false;
        }
        // A rejected verdict ends the loop before its first round, so it stores no scores.
        for (int mode = 0; mode < mode_count && verdict.accepted; ++mode) {
            if (!verdict.scores[mode]) {
                continue;
            }
            sqlite3_stmt* score = score_.use();
            bind(score, 1, id);
            sqlite3_bind_int(score, 2, mode);
            sqlite3_bind_int(score, 3, *verdict.scores[mode]);
            if (sqlite3_step(score) != SQLITE_DONE) {
                return false;
            }
        }
        return true;
    }

    sqlite3* db_;
    std::mutex mutex_;
    std::set<std::string> taken_;
    Statement insert_, find_, find_scores_, recording_, best_, pending_, verdict_, score_, counts_;
};

// Defined down here because SqliteStore must be complete before its methods can be called.
SqliteClaim::~SqliteClaim() { store_.give_back(id_); }

bool SqliteClaim::finish(const Verdict& verdict) { return store_.store_verdict(id_, verdict); }

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "loopchase-board: %s: %s\n", path.c_str(), db ? sqlite3_errmsg(db) : "cannot open");
        // SQLite usually hands out a handle even when opening fails, and it must be closed;
        // closing null does nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Set before the schema runs, which may itself meet a lock: SQLite then retries for up to 5
    // seconds before it reports busy.
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db, schema().c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "loopchase-board: %s: %s\n", path.c_str(), sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return nullptr;
    }
    // The store owns db from here on, so the failure below closes it through the destructor.
    auto store = std::make_unique<SqliteStore>(db);
    if (!store->ready()) {
        std::fprintf(stderr, "loopchase-board: %s: the statements cannot be prepared\n", path.c_str());
        return nullptr;
    }
    return store;
}

}  // namespace board
