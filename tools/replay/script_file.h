// The replay script as the program reads it: from its file, one line at a
// time, so that however long it is only one line is held at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/internal/outside_files.h"
#include "platform/internal/script.h"

namespace replay {

class ScriptFile {
public:
    // The script's mouse positions are to lie on `screen`.
    ScriptFile(const std::string& name, platform::script::ScreenSize screen);
    ~ScriptFile();
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    bool is_open() const { return file_ != nullptr; }
    // Why the script could not be opened, when it could not.
    const char* why_not_open() const { return why_not_open_; }

    // A regular file reads the same a second time; a pipe does not.
    bool can_be_read_again() const;

    // The line of the event that next() gave last.
    int line_number() const { return line_number_; }

    // The next event; false at the end of the script or at its first fault,
    // which error() then describes (line 0 for a fault of reading).
    bool next(platform::script::Event& event);

    bool failed() const { return failed_; }
    // The number of the last line when it has no end of line and does not
    // read as a line (a recording cut short by a full disk): the script ends
    // before it. 0 otherwise.
    int cut_line() const { return cut_line_; }
    const platform::script::ScriptError& error() const { return error_; }
    const std::optional<double>& seed() const { return reader_.seed(); }
    const std::optional<platform::script::BestScores>& best() const { return reader_.best(); }

private:
    // The next line without its new-line character; false at the end.
    bool next_line(std::string_view& line);

    std::FILE* file_ = nullptr;
    const char* why_not_open_ = "";
    platform::script::ScriptReader reader_;
    platform::script::ScriptError error_;
    int line_number_ = 0;
    bool failed_ = false;
    bool at_end_ = false;
    bool line_unended_ = false;  // the line next_line() gave last had no new-line character
    int cut_line_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    char buffer_[1 << 16];
};

}  // namespace replay
