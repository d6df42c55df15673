// The replay script as the program reads it: from its file, one line at a
// time, so that however long it is only one line is held at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "replay/script.h"

namespace replay {

class ScriptFile {
public:
    // The script's mouse positions are to lie on `screen`.
    ScriptFile(const std::string& name, platform::script::ScreenSize screen);
    ~ScriptFile();
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    bool is_open() const { return file_ != nullptr; }

    // A regular file reads the same a second time; a pipe does not.
    bool can_be_read_again() const;

    // The line of the event that next() gave last.
    int line_number() const { return line_number_; }

    // The next event; false at the end of the script or at its first fault,
    // which error() then describes (line 0 for a fault of reading).
    bool next(platform::script::Event& event);

    bool failed() const { return failed_; }
    const ScriptError& error() const { return error_; }
    const std::optional<double>& seed() const { return reader_.seed(); }
    const std::optional<BestScores>& best() const { return reader_.best(); }

private:
    // The next line without its new-line character; false at the end.
    bool next_line(std::string_view& line);

    std::FILE* file_;
    ScriptReader reader_;
    ScriptError error_;
    int line_number_ = 0;
    bool failed_ = false;
    bool at_end_ = false;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    char buffer_[1 << 16];
};

}  // namespace replay
