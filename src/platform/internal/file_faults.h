// A seam in the platform's files for tests: every file call asks a hook
// first, which may make it fail with an errno value of its choosing, and
// which sees the order of the calls.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstdint>

namespace platform::detail {

enum class FileCall : std::uint8_t {
    open,        // open_file, each attempt
    create,      // create_file
    read,        // read_file_at, file_size
    write,       // write_file_at
    sync,        // sync_file
    lock,        // lock_file
    temporary,   // replace_file: making the temporary file (named after the target)
    temporary_write,  // replace_file: writing and syncing it
    rename,      // replace_file: the temporary file taking the target's place
    in_place,    // replace_file: rewriting the target itself
};

// Returns 0 to let the call go ahead, or the errno value it fails with.
// `name` is the file's name as the caller gave it (for replace_file, the
// target after following links).
using FileCallHook = int (*)(FileCall call, const char* name);

// Null (the default) lets every call go ahead.
void set_file_call_hook(FileCallHook hook);

}  // namespace platform::detail
