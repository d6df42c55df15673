/*
 * Holds a recording's entries in memory and puts them into the file in one of two forms, which
 * open() picks from the file name. Script lines gather in pending_; packed entries wait in early_
 * until the first write_due() builds the writer from the heading, and go straight to the writer
 * after that. Both forms leave through write(), which counts what arrived whole. The heading must
 * be set after open(), which resets it, and before the first write_due(), which uses it up.
 */
#include "platform/recording/recording_file.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace platform::recording {
namespace {

bool names_a_script(std::string_view name) {
    constexpr std::string_view script_suffix = ".script";
    // The size test must come first: for a shorter name the subtraction would wrap round and
    // substr would throw.
    return name.size() >= script_suffix.size() && name.substr(name.size() - script_suffix.size()) == script_suffix;
}

std::string entry_line(const script::Entry& entry) {
    if (entry.is_mark) {
        return script::mark_line(entry.mark);
    }
    return script::event_line(entry.event);
}

}  // namespace

RecordingFile::~RecordingFile() { abandon(); }

void RecordingFile::open(std::FILE* file, const char* file_name) {
    abandon();
    file_ = file;
    whole_ = 0;
    std::setvbuf(file_, nullptr, _IONBF, 0);  // what is pending is the buffer
    packed_ = !names_a_script(file_name);
    heading_written_ = false;
    heading_ = {};
    pending_.clear();
    early_.clear();
    writer_.reset();
    first_pending_ns_ = 0;
}

void RecordingFile::set_heading(const script::ScriptHeading& heading) { heading_ = heading; }

void RecordingFile::add(const script::Entry& entry, std::int64_t real_ns) {
    if (!packed_) {
        pending_ += entry_line(entry);
        return;
    }
    // Nothing is waiting in either place, so this entry starts a block and write_due() measures
    // the block's age from it.
    if (early_.empty() && (!writer_ || writer_->pending() == 0)) {
        first_pending_ns_ = entry.time_ns();
        first_pending_real_ns_ = real_ns;
    }
    if (!writer_) {
        early_.push_back(entry);  // the heading may not be known yet
        return;
    }
    writer_->add(entry);
}

bool RecordingFile::write(const void* bytes, std::size_t size) {
    errno = 0;
    if (std::fwrite(bytes, 1, size, file_) == size && std::fflush(file_) == 0) {
        whole_ += static_cast<long long>(size);
        return true;
    }
    // ftruncate may change errno, and the caller is to see why the write failed, so the value is
    // kept across the cut.
    const int error = errno;
    [[maybe_unused]] const int cut = ::ftruncate(::fileno(file_), static_cast<off_t>(whole_));
    errno = error;
    return false;
}

bool RecordingFile::write_packed(std::vector<std::uint8_t> bytes) {
    return bytes.empty() || write(bytes.data(), bytes.size());
}

bool RecordingFile::write_due(std::int64_t now_ns, std::int64_t real_ns) {
    if (!packed_) {
        if (!heading_written_) {
            pending_.insert(0, script::heading_lines(heading_));
            heading_written_ = true;
        }
        const bool written = pending_.empty() || write(pending_.data(), pending_.size());
        pending_.clear();
        return written;
    }
    if (!writer_) {
        writer_ = std::make_unique<packed::Writer>(packed::Header{heading_, std::nullopt});
        for (const script::Entry& entry : early_) {
            writer_->add(entry);
        }
        early_.clear();
    }
    // Either clock can end the block: with a first entry at 5.2 s, a wait at 6.1 s keeps it and
    // one at 6.2 s writes it.
    const bool due = now_ns - first_pending_ns_ >= block_period_ns || real_ns - first_pending_real_ns_ >= block_period_ns;
    if (heading_written_ && (writer_->pending() == 0 || !due)) {
        return true;
    }
    if (heading_written_) {
        writer_->end_block(now_ns);
    }
    heading_written_ = true;  // the first call writes the header alone
    return write_packed(writer_->take_bytes());
}

bool RecordingFile::close(std::optional<std::int64_t> frames_of_play) {
    if (file_ == nullptr) {
        return true;
    }
    // A script's last lines; a packed recording's header, when nothing was written yet.
    bool written = packed_ && heading_written_ ? true : write_due(0, 0);
    if (packed_ && written) {
        writer_->end_stream();
        written = write_packed(writer_->take_bytes());
        // The count goes back into the header only once the stream is written whole; one above
        // largest_frame is left out, and close() can still succeed.
        if (written && frames_of_play.has_value() && *frames_of_play <= script::largest_frame &&
            std::fseek(file_, static_cast<long>(packed::frames_offset), SEEK_SET) == 0) {
            const auto frames = packed::frames_bytes(static_cast<std::uint32_t>(*frames_of_play));
            written = write(frames.data(), frames.size());
        }
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
}

void RecordingFile::abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

}  // namespace platform::recording
