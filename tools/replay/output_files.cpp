/*
 * Opens the trace and the summary and later closes them, counting them as written only when each
 * step down to fclose succeeds. An empty OutputFile means there is nothing to finish, and both
 * finish functions then report success. Failures are printed here, so the caller needs only the
 * returned bool.
 */
#include "output_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/internal/headless.h"
#include "platform/internal/outside_files.h"

namespace replay {

bool open_trace(const Options& options, OutputFile& trace_file) {
    const char* name = options.trace_file.c_str();
    const char* why = "";
    if (platform::detail::names_standard_output(name)) {
        // A duplicate numbered 3 or above lets the trace be closed while standard output stays
        // open.
        const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        trace_file.reset(copy >= 0 ? ::fdopen(copy, "wb") : nullptr);
        // Read before the close below, which may change errno.
        why = std::strerror(errno);
        if (!trace_file && copy >= 0) {
            ::close(copy);
        }
    } else {
        const platform::detail::OutsideFile opened =
            platform::detail::open_outside_file(name, platform::detail::OutsideUse::write_regular);
        trace_file.reset(opened.file);
        why = platform::detail::why_not_opened(opened);
    }
    if (!trace_file) {
        std::fprintf(stderr, "%s: %s: cannot write the trace: %s\n", program, name, why);
        return false;
    }
    // 1048576 bytes, fully buffered; setvbuf has to come before the first write to the stream.
    std::setvbuf(trace_file.get(), nullptr, _IOFBF, 1 << 20);
    return true;
}

bool finish_trace(std::unique_ptr<TracePipe>& pipe, OutputFile& trace_file, const Options& options) {
    if (!trace_file) {
        return true;
    }
    // The pipe goes first, so that its frames are in the file before the flush and the close.
    pipe.reset();
    const bool written = std::fflush(trace_file.get()) == 0 && std::ferror(trace_file.get()) == 0;
    // release gives up ownership, so the deleter does not close the stream a second time.
    const bool closed = std::fclose(trace_file.release()) == 0;
    if (written && closed) {
        return true;
    }
    std::fprintf(stderr, "%s: %s: the trace could not be written\n", program, options.trace_file.c_str());
    return false;
}

bool open_summary(const Options& options, OutputFile& summary_file) {
    if (options.summary_file.empty()) {
        return true;
    }
    summary_file.reset(std::fopen(options.summary_file.c_str(), "w"));
    if (!summary_file) {
        std::fprintf(stderr, "%s: %s: cannot write the summary: %s\n", program, options.summary_file.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

bool finish_summary(const Summary& summary, OutputFile& summary_file, const Options& options) {
    if (!summary_file) {
        return true;
    }
    const bool written = write_summary(summary, platform::headless::now_ns(), summary_file.get()) &&
                         std::fflush(summary_file.get()) == 0;
    // Runs even when the write failed, so the stream is closed on both paths.
    const bool closed = std::fclose(summary_file.release()) == 0;
    if (written && closed) {
        return true;
    }
    std::fprintf(stderr, "%s: %s: the summary could not be written\n", program, options.summary_file.c_str());
    return false;
}

}  // namespace replay
