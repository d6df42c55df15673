#include "summary.h"

#include <cinttypes>

namespace replay {

void note_frame(Summary& summary, const FrameView& frame) {
    ++summary.frames;
    const std::uint8_t mode = frame.settings.mode;
    if (mode >= summary.played.size()) {
        return;
    }
    // The streak best is the highest banked score since the title page was
    // left: the score a new record would save, also in MAXRUN where an
    // escape clears banked again before the frame ends.
    const std::int32_t streak_best = frame.player.streak_best;
    if (!summary.played[mode] || streak_best > summary.best[mode]) {
        summary.best[mode] = streak_best;
    }
    summary.played[mode] = true;
}

bool write_summary(const Summary& summary, std::int64_t end_ns, std::FILE* file) {
    constexpr const char* names[] = {"escape", "survival", "maxrun"};
    bool written = std::fprintf(file, "time_ms %" PRId64 "\nframes %" PRId64 "\n", end_ns / 1'000'000,
                                summary.frames) > 0;
    for (std::size_t mode = 0; mode < summary.played.size(); ++mode) {
        if (summary.played[mode]) {
            written = std::fprintf(file, "%s %" PRId32 "\n", names[mode], summary.best[mode]) > 0 && written;
        }
    }
    return written;
}

}  // namespace replay
