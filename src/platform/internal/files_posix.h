// What the platform's POSIX file code shares between its files.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <fcntl.h>

#include "platform/internal/file_faults.h"
#include "platform/platform.h"

namespace platform::detail {

// O_NONBLOCK keeps the open of a pipe from waiting for its other end and
// O_NOCTTY keeps a terminal from becoming the controlling terminal; neither
// changes anything for a regular file, the only kind that is kept open.
constexpr int safe_open_flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Asks the test hook about a call; its errno value (also left in errno), or 0.
int injected_fault(FileCall call, const char* name);

struct FileAccess {
    static int descriptor(const File& file) { return file.descriptor_; }
    static const char* name(const File& file) { return file.name_.c_str(); }

    static Staging* staging(const StagedFile& staged) { return staged.staging_.get(); }
    static void end_staging(StagedFile& staged) { staged.staging_.reset(); }
    static StagedFile adopt(Staging* staging) {
        StagedFile staged;
        staged.staging_.reset(staging);
        return staged;
    }

    static File adopt(int descriptor, bool writable, const char* name) {
        File file;
        file.descriptor_ = descriptor;
        file.writable_ = writable;
        file.name_ = name;
        return file;
    }
};

}  // namespace platform::detail
