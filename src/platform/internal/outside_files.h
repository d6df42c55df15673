// Opening the names a person gives on the command line (a recording, a
// script to watch or replay, a trace) as standard C streams. No such open
// makes a terminal the controlling terminal or leaks into another program,
// and none waits for the other end of a pipe: a recording, a watched script
// and a trace must be regular files, and anything else is refused at once.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstdio>

namespace platform::detail {

enum class OutsideUse : unsigned char {
    read_regular,     // an existing regular file, to read
    read_any,         // to read, whatever it is (a replay script may be a pipe)
    write_regular,    // a regular file, made or emptied, to write
};

struct OutsideFile {
    std::FILE* file = nullptr;  // null when not opened
    int error = 0;              // errno of the failure; 0 for a name of another kind
};

OutsideFile open_outside_file(const char* name, OutsideUse use);

// Why `opened` holds no file, in a few words for a message.
const char* why_not_opened(const OutsideFile& opened);

// True for "-", and for a name of standard output when that is no regular
// file (/dev/stdout on a pipe or a terminal): what the program writes there
// goes to standard output itself, and the name is never opened.
bool names_standard_output(const char* name);

}  // namespace platform::detail
