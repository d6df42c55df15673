// The files the replay writes beside the game: the trace, a line for every
// frame, and the summary of the whole game.
#pragma once

#include <cstdio>
#include <memory>

#include "options.h"
#include "summary.h"
#include "trace_pipe.h"

namespace replay {

using OutputFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The trace goes to a regular file, or to standard output for "-" or a name
// of it; anything else (a pipe, a terminal, a device) is refused before the
// game starts. False after the message.
bool open_trace(const Options& options, OutputFile& trace_file);

// The pipe's frames written and the file closed; false, after a message,
// when any of the trace did not reach its file.
bool finish_trace(std::unique_ptr<TracePipe>& pipe, OutputFile& trace_file, const Options& options);

// The summary's file, opened before the game's folder is entered. False
// after the message.
bool open_summary(const Options& options, OutputFile& summary_file);

// False, after a message, when the summary did not reach its file.
bool finish_summary(const Summary& summary, OutputFile& summary_file, const Options& options);

}  // namespace replay
