// Where the board keeps its submissions, its scores and its queue of
// recordings to verify: one SQLite file, or a PostgreSQL database that
// several board processes share.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace board {

constexpr int mode_count = 3;

enum class State { pending, accepted, rejected };
const char* state_name(State state);

struct NewSubmission {
    std::string id;         // the recording's SHA-256
    std::string name;       // the player's name, checked
    std::string address;    // the submitter's address
    std::string recording;  // the bytes as sent
    std::int64_t submitted_ms = 0;  // Unix time
};

struct Submission {
    std::string id;
    std::string name;
    std::int64_t submitted_ms = 0;
    State state = State::pending;
    std::string reason;          // why it was rejected
    std::int64_t length_ms = 0;  // the game's length, once verified
    std::array<std::optional<std::int32_t>, mode_count> scores{};  // modes it played
};

// What a verification found. An accepted game keeps the scores of the
// modes it played; a rejected one only its reason.
struct Verdict {
    bool accepted = false;
    std::string reason;
    std::int64_t length_ms = 0;
    std::array<std::optional<std::int32_t>, mode_count> scores{};
};

struct BoardEntry {
    std::string id;
    std::string name;
    std::int64_t submitted_ms = 0;
    std::int64_t length_ms = 0;
    std::int32_t score = 0;
};

enum class Outcome { done, exists, unavailable };

// A submission taken from the queue by one verifier. Finishing it stores
// the verdict and frees it; dropping it unfinished (or the process dying)
// gives it back to the queue.
class Claim {
public:
    virtual ~Claim() = default;
    virtual const std::string& id() const = 0;
    virtual const std::string& recording() const = 0;
    // False when the verdict could not be stored (the submission then goes
    // back to the queue).
    virtual bool finish(const Verdict& verdict) = 0;
};

class Store {
public:
    virtual ~Store() = default;
    // done: stored as pending; exists: the same recording is already there
    // (nothing changes); unavailable: the database cannot be reached.
    virtual Outcome submit(const NewSubmission& submission) = 0;
    virtual std::optional<Submission> find(const std::string& id, bool& reachable) = 0;
    // The recording of an accepted submission, for watching.
    virtual std::optional<std::string> recording(const std::string& id, bool& reachable) = 0;
    // The best scores of a mode, highest first, the earlier first among
    // equal ones.
    virtual std::vector<BoardEntry> best(int mode, int count, bool& reachable) = 0;
    // The oldest pending submission nobody else is verifying, if any.
    virtual std::unique_ptr<Claim> claim() = 0;
    // Counts by state, for the tests and the operator: pending, accepted,
    // rejected.
    virtual std::array<std::int64_t, 3> counts(bool& reachable) = 0;
};

// Opens (and creates where it is missing) the database: "sqlite:PATH" or a
// "postgresql://" URL. Null after a message on standard error.
std::unique_ptr<Store> open_store(const std::string& where, int connections);

}  // namespace board
