/*
 * Hands out a script's events one by one, from either of two forms told apart by the file's first
 * bytes. The first call of next runs start: a packed recording is then read whole into memory,
 * while text is read line by line through buffer_, whose unread part lies between begin_ and end_.
 * Marks met on the way are set aside by keep_mark. False from next can mean the end, a cut or a
 * failure; failed_ tells the last apart.
 */
#include "script_file.h"

#include <sys/stat.h>

#include <cstring>

namespace replay {

ScriptFile::ScriptFile(const std::string& name, platform::script::ScreenSize screen) : screen_(screen), reader_(screen) {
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

// A pipe gives its bytes once, so only a regular file qualifies. file_ must be open, as fileno
// needs a stream.
bool ScriptFile::can_be_read_again() const {
    struct stat status {};
    return ::fstat(::fileno(file_), &status) == 0 && S_ISREG(status.st_mode);
}

bool ScriptFile::read_rest(std::vector<std::uint8_t>& bytes) {
    // The bytes that start already took to tell the form belong to the recording too.
    bytes.assign(buffer_, buffer_ + end_);
    std::uint8_t block[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file_);
        bytes.insert(bytes.end(), block, block + got);
        // Tested after each block, so an endless input is stopped within 65536 bytes of the limit.
        if (bytes.size() > platform::packed::largest_file) {
            error_ = {0, "larger than a recording may be (16 MiB)"};
            return false;
        }
        if (got < sizeof block) {
            if (std::ferror(file_) != 0) {
                error_ = {0, "cannot read the recording"};
                return false;
            }
            return true;
        }
    }
}

bool ScriptFile::start() {
    started_ = true;
    // These bytes stay in the buffer, so a text script goes on from them.
    end_ = std::fread(buffer_, 1, platform::packed::magic_size, file_);
    at_end_ = std::feof(file_) != 0;
    const auto* first = reinterpret_cast<const std::uint8_t*>(buffer_);
    if (!platform::packed::looks_packed({first, end_})) {
        return true;
    }
    packed_ = true;
    if (!read_rest(packed_bytes_) || !packed_reader_.open(packed_bytes_, screen_)) {
        // read_rest has given its own reason if it failed; an empty one means that open refused
        // the bytes.
        if (error_.reason.empty()) {
            error_ = {0, packed_reader_.reason()};
        }
        failed_ = true;
        return false;
    }
    return true;
}

void ScriptFile::keep_mark(const platform::script::Mark& mark) {
    if (mark.kind == platform::script::MarkKind::cut) {
        cut_ = true;
        cut_ns_ = mark.time_ns;
    } else {
        marks_.push_back(mark);
    }
}

bool ScriptFile::next_packed(platform::script::Event& event) {
    platform::script::Entry entry;
    for (;;) {
        switch (packed_reader_.next(entry)) {
            case platform::packed::ReadStatus::entry:
                ++line_number_;
                if (!entry.is_mark) {
                    event = std::move(entry.event);
                    return true;
                }
                keep_mark(entry.mark);
                break;
            case platform::packed::ReadStatus::finished:
                return false;
            case platform::packed::ReadStatus::cut:
                cut_ = true;
                cut_ns_ = packed_reader_.covered_ns();
                return false;
            case platform::packed::ReadStatus::malformed:
                error_ = {0, packed_reader_.reason()};
                failed_ = true;
                return false;
        }
    }
}

bool ScriptFile::next(platform::script::Event& event) {
    if (failed_ || (!started_ && !start())) {
        return false;
    }
    if (packed_) {
        return next_packed(event);
    }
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
        if (reader_.has_mark()) {
            keep_mark(reader_.mark());
        }
    }
    return true;
}

// The view points into buffer_ and holds only until the next call, which may move the bytes.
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
        // The buffer is full and holds no newline, so there is no room to read more. The line is
        // not counted yet, hence the + 1.
        if (begin_ == 0 && end_ == sizeof buffer_) {
            error_ = {line_number_ + 1, "the line is too long"};
            failed_ = true;
            return false;
        }
        // Moves the unfinished line to the front to make room: with begin_ 90 and end_ 100, ten
        // bytes move and reading goes on at 10. The two ranges may overlap, which memmove allows.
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
