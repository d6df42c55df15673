/*
 * Builds the board's answers as strings, each kind of data once as JSON for programs and once as
 * HTML for people. Names and reasons are escaped at the place where they are put in: through
 * quoted for JSON and through escape_html for HTML. The HTML functions make only the body and hand
 * it to page, which puts the frame around it. Nothing here reads the store or keeps state, so the
 * same input gives the same text.
 */
#include "pages.h"

#include "text.h"

namespace board {

// The position in this array is the mode number used throughout: it also indexes mode_titles and
// the scores of a submission, so all of them must keep the same order. These names appear in the
// JSON and are what mode_of accepts.
const char* const mode_names[mode_count] = {"escape", "survival", "maxrun"};

namespace {

const char* const mode_titles[mode_count] = {"ESCAPE", "SURVIVAL", "MAXRUN"};

std::string quoted(const std::string& text) { return "\"" + escape_json(text) + "\""; }

// Escapes the title but puts the body in as it is, so callers must escape whatever text they place
// in the body.
std::string page(const std::string& title, const std::string& body) {
    return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + escape_html(title) +
           "</title>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
}

// A mode without a score is left out instead of being written as null or 0, as in
// {"escape":1200,"maxrun":300}.
std::string scores_json(const Submission& submission) {
    std::string out = "{";
    for (int mode = 0; mode < mode_count; ++mode) {
        if (submission.scores[mode]) {
            // Longer than the opening brace means that a score came before, so a skipped first
            // mode leaves no stray comma.
            out += (out.size() > 1 ? "," : "") + quoted(mode_names[mode]) + ":" +
                   std::to_string(*submission.scores[mode]);
        }
    }
    return out + "}";
}

}  // namespace

// The match is exact, capitals included. The -1 for an unknown name must be caught before the
// result is used as an index.
int mode_of(const std::string& name) {
    for (int mode = 0; mode < mode_count; ++mode) {
        if (name == mode_names[mode]) {
            return mode;
        }
    }
    return -1;
}

// What follows the # stays in the browser and is not sent with the request, so the server sees
// only /play/ and the page there has to read the recording's path.
std::string watch_link(const std::string& id) { return "/play/#watch=/recordings/" + id; }

// Every state has the id, name, state and date. A pending submission has nothing more, so a client
// should look at the state before it reads the reason, scores or watch link.
std::string submission_json(const Submission& s) {
    std::string out = "{\"id\":" + quoted(s.id) + ",\"name\":" + quoted(s.name) + ",\"state\":" +
                      quoted(state_name(s.state)) + ",\"submitted\":" + quoted(format_date(s.submitted_ms));
    if (s.state == State::rejected) {
        out += ",\"reason\":" + quoted(s.reason);
    }
    if (s.state == State::accepted) {
        out += ",\"length_ms\":" + std::to_string(s.length_ms) + ",\"scores\":" + scores_json(s) +
               ",\"watch\":" + quoted(watch_link(s.id));
    }
    return out + "}\n";
}

std::string submission_html(const Submission& s) {
    std::string body = "<h1>Submission of " + escape_html(s.name) + "</h1>\n<p>Sent " +
                       escape_html(format_date(s.submitted_ms)) + ": <strong>" + state_name(s.state) +
                       "</strong></p>\n";
    if (s.state == State::rejected) {
        body += "<p>Why: " + escape_html(s.reason) + "</p>\n";
    } else if (s.state == State::pending) {
        // Nothing in the page reloads it, so the reader is asked to come back.
        body += "<p>The game is waiting for its replay; look again in a moment.</p>\n";
    } else {
        body += "<p>Length " + format_length(s.length_ms) + ".</p>\n<ul>\n";
        for (int mode = 0; mode < mode_count; ++mode) {
            if (s.scores[mode]) {
                body += "<li>" + std::string(mode_titles[mode]) + ": " + std::to_string(*s.scores[mode]) +
                        "</li>\n";
            }
        }
        body += "</ul>\n<p><a href=\"" + escape_html(watch_link(s.id)) + "\">Watch the game</a></p>\n";
    }
    return page("loopchase: a submission", body + "<p><a href=\"/\">The board</a></p>\n");
}

// The mode must be a valid index, as it is not checked here. Entries keep the order they come in,
// and without any the list is written as "best":[].
std::string board_json(int mode, const std::vector<BoardEntry>& entries) {
    std::string out = "{\"mode\":" + quoted(mode_names[mode]) + ",\"best\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BoardEntry& e = entries[i];
        out += std::string(i > 0 ? "," : "") + "{\"id\":" + quoted(e.id) + ",\"name\":" + quoted(e.name) +
               ",\"score\":" + std::to_string(e.score) + ",\"date\":" + quoted(format_date(e.submitted_ms)) +
               ",\"length_ms\":" + std::to_string(e.length_ms) + ",\"watch\":" + quoted(watch_link(e.id)) + "}";
    }
    return out + "]}\n";
}

std::string board_html(const std::vector<std::vector<BoardEntry>>& modes) {
    std::string body = "<h1>loopchase: the best scores</h1>\n<p>Every score here is what the game's replay of "
                       "the recording reached.</p>\n";
    // The position in the outer list is the mode. Stopping at the shorter of the two bounds means
    // that two lists give two tables and a longer list is not read past the known modes.
    for (int mode = 0; mode < mode_count && mode < static_cast<int>(modes.size()); ++mode) {
        body += "<h2>" + std::string(mode_titles[mode]) + "</h2>\n<table>\n"
                "<tr><th>#</th><th>Name</th><th>Score</th><th>Date</th><th>Length</th><th></th></tr>\n";
        // Places are counted anew for each mode, and equal scores still get different places.
        int place = 0;
        for (const BoardEntry& e : modes[mode]) {
            body += "<tr><td>" + std::to_string(++place) + "</td><td>" + escape_html(e.name) + "</td><td>" +
                    std::to_string(e.score) + "</td><td>" + escape_html(format_date(e.submitted_ms)) + "</td><td>" +
                    format_length(e.length_ms) + "</td><td><a href=\"" + escape_html(watch_link(e.id)) +
                    "\">watch</a></td></tr>\n";
        }
        body += "</table>\n";
    }
    return page("loopchase: the best scores",
                body + "<p><a href=\"/play/\">Play</a> · <a href=\"/submit\">Send a game</a></p>\n");
}

std::string form_html() {
    // A file is sent with its contents only in the multipart encoding. The 32 is fixed text in the
    // page and equals the default of max_name in options.h.
    return page("loopchase: send a game",
                "<h1>Send a game to the board</h1>\n<p>A recording made with <code>loopchase --record</code>; "
                "the board replays it and keeps the scores the replay reaches.</p>\n"
                "<form method=\"post\" action=\"/submit\" enctype=\"multipart/form-data\">\n"
                "<p><label>Your name <input name=\"name\" maxlength=\"32\" required></label></p>\n"
                "<p><label>The recording <input type=\"file\" name=\"recording\" required></label></p>\n"
                "<p><button>Send</button></p>\n</form>\n<p><a href=\"/\">The board</a></p>\n");
}

// The reason is escaped here, so callers pass it as plain text.
std::string refusal_html(const std::string& reason) {
    return page("loopchase: not taken", "<h1>Not taken</h1>\n<p>" + escape_html(reason) +
                                            "</p>\n<p><a href=\"/submit\">Send another</a></p>\n");
}

std::string error_json(const std::string& reason) { return "{\"error\":" + quoted(reason) + "}\n"; }

}  // namespace board
