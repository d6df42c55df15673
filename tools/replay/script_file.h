// The replay script as the program reads it: from its file, one line at a
// time, so that however long it is only one line is held at a time; or a
// packed recording, read whole (it is at most 16 MiB) and decoded a block
// at a time. Which of the two a file is, its first bytes say.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <memory>
#include <vector>

#include "platform/internal/outside_files.h"
#include "platform/internal/packed.h"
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

    // The line of the event that next() gave last (of a packed recording,
    // the count of its entries so far).
    int line_number() const { return line_number_; }

    // The next event; false at the end of the script or at its first fault,
    // which error() then describes (line 0 for a fault of reading or a
    // packed recording's fault). The marks met on the way are kept.
    bool next(platform::script::Event& event);

    bool failed() const { return failed_; }
    // The number of the last line when it has no end of line and does not
    // read as a line (a recording cut short by a full disk): the script ends
    // before it. 0 otherwise.
    int cut_line() const { return cut_line_; }
    const platform::script::ScriptError& error() const { return error_; }
    const platform::script::ScriptHeading& heading() const {
        return packed_ ? packed_reader_.header().heading : reader_.heading();
    }
    const std::optional<double>& seed() const { return heading().seed; }
    const std::optional<platform::script::BestScores>& best() const { return heading().best; }
    bool is_packed() const { return packed_; }
    // The checks and the end met so far, in order.
    const std::vector<platform::script::Mark>& marks() const { return marks_; }
    // Whether the recording was cut short, and where, once read to its end.
    bool cut() const { return cut_; }
    std::int64_t cut_ns() const { return cut_ns_; }

private:
    // The next line without its new-line character; false at the end.
    bool next_line(std::string_view& line);
    // Looks at the file's first bytes; a packed recording is read whole.
    bool start();
    bool next_packed(platform::script::Event& event);
    bool read_rest(std::vector<std::uint8_t>& bytes);
    void keep_mark(const platform::script::Mark& mark);

    std::FILE* file_ = nullptr;
    const char* why_not_open_ = "";
    platform::script::ScreenSize screen_;
    platform::script::ScriptReader reader_;
    bool started_ = false;
    bool packed_ = false;
    std::vector<std::uint8_t> packed_bytes_;
    platform::packed::Reader packed_reader_;
    std::vector<platform::script::Mark> marks_;
    bool cut_ = false;
    std::int64_t cut_ns_ = 0;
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
