// The recorder and the watcher, for the hooks that choose between them.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include "platform/internal/recording.h"

namespace platform::recording {

namespace record {
bool start(const char* file_name);
bool on();
MouseReading mouse_reading(const MouseReading& from_back_end);
bool key_down(int scan_code, bool from_back_end);
bool key_stroke(bool from_back_end);
double clock_seconds(double from_back_end);
void set_mouse(int x, int y);
void wait_until(Nanoseconds deadline, Nanoseconds length);
void finish();
}  // namespace record

namespace watch {
bool start(const char* file_name);
bool on();
// The script's best scores into the record file of the working directory.
void put_recorded_best_scores();
MouseReading mouse_reading();
bool key_down(int scan_code);
bool key_stroke();
double clock_seconds();
void set_mouse(int x, int y);
void wait_until(Nanoseconds deadline, Nanoseconds length);
}  // namespace watch

// Ends the program with status 0 at once: the recording written, the
// temporary directory removed.
[[noreturn]] void end_now();

}  // namespace platform::recording
