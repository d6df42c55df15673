// A verification: the game's own replay program plays the recording in a
// process of its own, with its CPU time, memory and file sizes bounded, in
// a directory of its own that is removed afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "recording_check.h"
#include "store.h"

namespace board {

struct VerifyLimits {
    int cpu_seconds = 20;
    int memory_mb = 512;  // of address space; 0: unbounded
    std::int64_t max_play_ms = 20 * 60'000;
    // Virtual time the game may take past its last input to end.
    std::int64_t grace_ms = 10'000;
};

struct Verifier {
    std::string replay;     // the replay program
    std::string work_root;  // where the directories of the replays go
    VerifyLimits limits;
};

struct VerifyResult {
    bool decided = false;  // false: the replay could not be run (try again later)
    Verdict verdict;
    std::string problem;   // why it could not be run
};

VerifyResult verify(const Verifier& verifier, const std::string& id, const std::string& recording);

// Removes the folders of replays whose board process is gone (killed in
// the middle of a verification); each folder's name begins with its
// board's process id.
void remove_stale_folders(const std::string& work_root);

// The verdict for a replay's exit: its status (or -signal) and the last line
// it wrote on standard error; the summary's text when it ended.
VerifyResult judge_replay(int status, const std::string& message, const std::string& summary);

}  // namespace board
