// What the board learns about a recording before it replays it: its kind,
// and whether it stays inside the limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace board {

// A text script, or a packed recording (.lcr), known by its first bytes.
enum class RecordingKind { text, packed };

struct RecordingFacts {
    bool acceptable = false;
    std::string reason;          // why not, when not acceptable
    RecordingKind kind = RecordingKind::text;
    std::int64_t play_ms = 0;    // the time of its last input (text), of its frames of play (packed)
};

// A text script is acceptable when it holds no picture of the screen (a
// replay on the board writes no file of a submitter's choosing) and its
// last input comes within max_play_ms. A packed recording is when its
// header's frames of play (4 ms each) fit max_play_ms or are not known (a
// recording cut short). The replay checks everything else, shots in packed
// recordings too (--no-shots).
RecordingFacts examine_recording(std::string_view bytes, std::int64_t max_play_ms);

// Whether the bytes begin as a packed recording does.
bool looks_packed(std::string_view bytes);

}  // namespace board
