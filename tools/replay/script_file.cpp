#include "script_file.h"

#include <sys/stat.h>

#include <cstring>

namespace replay {

ScriptFile::ScriptFile(const std::string& name, platform::script::ScreenSize screen) : reader_(screen) {
    const platform::detail::OutsideFile opened =
        platform::detail::open_outside_file(name.c_str(), platform::detail::OutsideUse::read_any);
    file_ = opened.file;
    why_not_open_ = platform::detail::why_not_opened(opened);
}

ScriptFile::~ScriptFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool ScriptFile::can_be_read_again() const {
    struct stat status {};
    return ::fstat(::fileno(file_), &status) == 0 && S_ISREG(status.st_mode);
}

bool ScriptFile::next(platform::script::Event& event) {
    bool has_event = false;
    std::string_view line;
    while (!has_event) {
        if (!next_line(line)) {
            return false;
        }
        if (!reader_.read_line(line, event, has_event, error_)) {
            if (line_unended_) {
                cut_line_ = line_number_;
                error_ = {};
                return false;
            }
            failed_ = true;
            return false;
        }
    }
    return true;
}

bool ScriptFile::next_line(std::string_view& line) {
    for (;;) {
        const char* start = buffer_ + begin_;
        const void* new_line = std::memchr(start, '\n', end_ - begin_);
        if (new_line != nullptr) {
            const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(new_line) - start);
            line = std::string_view(start, length);
            begin_ += length + 1;
            ++line_number_;
            return true;
        }
        if (at_end_) {
            if (begin_ == end_) {
                return false;
            }
            line = std::string_view(start, end_ - begin_);
            begin_ = end_;
            ++line_number_;
            line_unended_ = true;
            return true;
        }
        if (begin_ == 0 && end_ == sizeof buffer_) {
            error_ = {line_number_ + 1, "the line is too long"};
            failed_ = true;
            return false;
        }
        std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        end_ += std::fread(buffer_ + end_, 1, sizeof buffer_ - end_, file_);
        if (std::ferror(file_) != 0) {
            error_ = {0, "cannot read the script"};
            failed_ = true;
            return false;
        }
        at_end_ = std::feof(file_) != 0;
    }
}

}  // namespace replay
