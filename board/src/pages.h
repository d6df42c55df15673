// The board's answers as JSON and as plain HTML pages.
#pragma once

#include <string>
#include <vector>

#include "store.h"

namespace board {

extern const char* const mode_names[mode_count];  // "escape", "survival", "maxrun"
// The mode of a name, or -1.
int mode_of(const std::string& name);

std::string submission_json(const Submission& submission);
std::string submission_html(const Submission& submission);
std::string board_json(int mode, const std::vector<BoardEntry>& entries);
// The board of every mode on one page.
std::string board_html(const std::vector<std::vector<BoardEntry>>& modes);
std::string error_json(const std::string& reason);
// The page with the form that sends a recording, and the page of a
// refused one.
std::string form_html();
std::string refusal_html(const std::string& reason);
// Where the browser build plays a recording of the board.
std::string watch_link(const std::string& id);

}  // namespace board
