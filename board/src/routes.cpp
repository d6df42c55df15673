/*
 * Turns HTTP requests into calls on the store, the submission code and the web files held in
 * memory, and the results into JSON or HTML answers. For a POST, refuse_early runs before the body
 * is read and counts the request against its address's rate; a route's handler runs only if it
 * lets the request pass. Store calls report an unreachable database through a flag, which the
 * handlers turn into a 503 and keep apart from a plain "not found". Errors raised without a body
 * get their JSON from the error handler set in add_routes.
 */
#include "routes.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "pages.h"
#include "recording_check.h"
#include "submissions.h"
#include "text.h"

namespace board {
namespace {

constexpr const char* board_policy =
    "default-src 'none'; img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// The game's page: its script and WebAssembly from here, its own inline
// styles, and requests only back to this server.
constexpr const char* play_policy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";
// The form's page may send its form here, and nowhere else.
constexpr const char* form_policy =
    "default-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
constexpr int board_length = 100;

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Sets the headers that go with a page's policy. A handler that needs another policy than
// board_policy calls this after answer, and the later policy wins.
void secure(httplib::Response& res, const char* policy) {
    // One policy: a second header would add its restrictions to the first.
    res.headers.erase("Content-Security-Policy");
    res.set_header("Content-Security-Policy", policy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    // Submissions and boards change as verdicts arrive, so no cache may keep an answer.
    res.set_header("Cache-Control", "no-store");
}

void answer(httplib::Response& res, int status, const std::string& body, const char* type) {
    res.status = status;
    secure(res, board_policy);
    res.set_content(body, type);
}

void json(httplib::Response& res, int status, const std::string& body) {
    answer(res, status, body, "application/json; charset=utf-8");
}

void html(httplib::Response& res, int status, const std::string& body) {
    answer(res, status, body, "text/html; charset=utf-8");
}

// The shared answer for a store call that came back with reachable false. Retry-After tells the
// client that the failure is a passing one.
void unavailable(httplib::Response& res) {
    res.set_header("Retry-After", "5");
    json(res, 503, error_json("the database cannot be reached; try again in a moment"));
}

std::string client_address(const Board& board, const httplib::Request& req) {
    // Any client can write this header itself, so it counts only when the options say that a proxy
    // stands in front.
    if (board.options.trust_proxy && req.has_header("X-Forwarded-For")) {
        // The last hop is the one the proxy itself added.
        const std::string forwarded = req.get_header_value("X-Forwarded-For");
        // For "a, b" the part after the last comma is " b", and the erase below leaves "b".
        // Without a comma the whole value is taken.
        const std::size_t comma = forwarded.rfind(',');
        std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
        last.erase(0, last.find_first_not_of(' '));
        // The result becomes a key of the rate limit's map and goes along with the submission, so
        // its length is bounded.
        return last.substr(0, 64);
    }
    return req.remote_addr;
}

// Before a body is read: a submission over the address's rate or larger
// than the board takes is refused unread, and the connection closed.
httplib::Server::HandlerResponse refuse_early(Board& board, const httplib::Request& req, httplib::Response& res) {
    // Only a POST brings a submission; other methods go on to their routes uncounted.
    if (req.method != "POST") {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    // This call also counts the request when the rate allows it, so one refused below for its
    // length has still used up a place in the minute.
    const int wait_s = board.rate_limit.retry_after(client_address(board, req), now_ms());
    const std::string length = req.get_header_value("Content-Length");
    std::uint64_t declared = 0;
    const auto parsed = std::from_chars(length.data(), length.data() + length.size(), declared);
    // A length that does not start with a number, or overflows 64 bits, counts as too large. A
    // missing one does not.
    const bool too_large = !length.empty() && (parsed.ec != std::errc() || declared > board.options.max_body);
    if (wait_s > 0) {
        res.set_header("Retry-After", std::to_string(wait_s));
        json(res, 429, error_json("too many submissions from this address; try again later"));
    } else if (req.has_header("Transfer-Encoding")) {
        // A body of chunks has no length to check before it is read.
        json(res, 411, error_json("send the body with a Content-Length"));
    } else if (too_large) {
        json(res, 413, error_json("the body is larger than the board takes"));
    } else {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    // The body is still unread. On a connection kept open its bytes would be taken for the next
    // request.
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
}

// The API's way in: the request body is the recording itself and the name is a parameter. The
// order of the cases matters: 503 and 422 have answers of their own, then an empty id marks the
// other refusals, and what remains has an id to point to.
void submit(Board& board, const httplib::Request& req, httplib::Response& res) {
    const Taken taken = take_submission(board, req.get_param_value("name"), req.body, client_address(board, req));
    if (taken.status == 503) {
        unavailable(res);
    } else if (taken.status == 422) {
        json(res, 422, "{\"state\":\"rejected\",\"reason\":\"" + escape_json(taken.reason) + "\"}\n");
    } else if (taken.id.empty()) {
        json(res, taken.status, error_json(taken.reason));
    } else {
        // "new" is true only with status 202; an id with another status names a submission without
        // calling it new.
        res.set_header("Location", "/submissions/" + taken.id);
        json(res, taken.status,
             "{\"id\":\"" + taken.id + "\",\"new\":" + (taken.status == 202 ? "true" : "false") +
                 ",\"url\":\"/submissions/" + taken.id + "\",\"api\":\"/api/submissions/" + taken.id + "\"}\n");
    }
}

// The page's form: the player's name and the recording's file, sent as
// multipart/form-data; the answer sends the browser to the submission's
// page.
void submit_form(Board& board, const httplib::Request& req, httplib::Response& res) {
    // A missing field reads as an empty string, so take_submission sees no difference between the
    // two.
    const auto field = [&](const char* key) { return req.has_file(key) ? req.get_file_value(key).content : ""; };
    const Taken taken = take_submission(board, field("name"), field("recording"), client_address(board, req));
    if (taken.status == 503) {
        res.set_header("Retry-After", "5");
    }
    if (taken.id.empty()) {
        answer(res, taken.status, refusal_html(taken.reason), "text/html; charset=utf-8");
        secure(res, form_policy);
        return;
    }
    // 303 makes the browser fetch the submission's page with GET, so reloading that page does not
    // send the form again.
    res.status = 303;
    secure(res, board_policy);
    res.set_header("Location", "/submissions/" + taken.id);
}

void show_form(httplib::Response& res) {
    answer(res, 200, form_html(), "text/html; charset=utf-8");
    // answer has just set board_policy, whose form-action 'none' would keep the browser from
    // sending the form.
    secure(res, form_policy);
}

void show_submission(Board& board, const httplib::Request& req, httplib::Response& res, bool as_html) {
    bool reachable = true;
    // The route's pattern lets only 64 hexadecimal digits through as matches[1]. An empty result
    // has two meanings, so reachable must be looked at first.
    const std::optional<Submission> found = board.store.find(req.matches[1], reachable);
    if (!reachable) {
        unavailable(res);
    } else if (!found) {
        as_html ? html(res, 404, "<!doctype html><title>loopchase</title><p>No such submission.</p>\n")
                : json(res, 404, error_json("no such submission"));
    } else {
        as_html ? html(res, 200, submission_html(*found)) : json(res, 200, submission_json(*found));
    }
}

void send_recording(Board& board, const httplib::Request& req, httplib::Response& res) {
    bool reachable = true;
    // The store hands out recordings of accepted submissions only, so a pending, a rejected and an
    // unknown id all end in the same 404.
    const std::optional<std::string> recording = board.store.recording(req.matches[1], reachable);
    if (!reachable) {
        unavailable(res);
    } else if (!recording) {
        json(res, 404, error_json("no such accepted game"));
    } else {
        answer(res, 200, *recording, "application/octet-stream");
        // Saved, it keeps the name of its kind, as the game's page names its own.
        res.set_header("Content-Disposition", looks_packed(*recording) ? "attachment; filename=\"loopchase.lcr\""
                                                                       : "attachment; filename=\"loopchase.script\"");
    }
}

void show_board(Board& board, const httplib::Request& req, httplib::Response& res, bool as_html) {
    int count = board_length;
    if (req.has_param("count")) {
        const std::string text = req.get_param_value("count");
        // At most three digits, so stoi can neither fail nor overflow. "0" becomes 1 and "250"
        // becomes 100, while "1000" or "x" falls back to board_length.
        count = text.size() <= 3 && !text.empty() && text.find_first_not_of("0123456789") == std::string::npos
                    ? std::clamp(std::stoi(text), 1, board_length)
                    : board_length;
    }
    const std::string wanted = req.get_param_value("mode");
    // -1 stands for every mode, but mode_of gives -1 for an unknown name too; hence the check of
    // wanted beside it.
    const int only = wanted.empty() ? -1 : mode_of(wanted);
    if (!wanted.empty() && only < 0) {
        json(res, 400, error_json("mode is escape, survival or maxrun"));
        return;
    }
    // There is a list for each mode even when one was asked for; the others stay empty, so the
    // index is still the mode.
    std::vector<std::vector<BoardEntry>> modes(mode_count);
    for (int mode = 0; mode < mode_count; ++mode) {
        bool reachable = true;
        if (only < 0 || only == mode) {
            modes[mode] = board.store.best(mode, count, reachable);
        }
        if (!reachable) {
            unavailable(res);
            return;
        }
    }
    if (as_html) {
        html(res, 200, board_html(modes));
        return;
    }
    std::string body = "[";
    for (int mode = 0; mode < mode_count; ++mode) {
        if (only < 0 || only == mode) {
            // The body starts as "[", one character long, so the first board gets no comma and the
            // later ones do.
            body += (body.size() > 1 ? "," : "") + board_json(mode, modes[mode]);
        }
    }
    // A request for one mode gets that board alone, without the array around it.
    json(res, 200, only < 0 ? body + "]\n" : board_json(only, modes[only]));
}

// The types matter: with nosniff set, browsers refuse a script that is not sent as JavaScript, and
// streaming compilation of WebAssembly asks for application/wasm.
const char* web_type(const std::string& name) {
    const auto ends = [&](const char* tail) { return name.ends_with(tail); };
    return ends(".html") ? "text/html; charset=utf-8" : ends(".js") ? "text/javascript; charset=utf-8"
         : ends(".wasm") ? "application/wasm" : ends(".css") ? "text/css" : "application/octet-stream";
}

void send_web_file(const Board& board, const std::string& name, httplib::Response& res) {
    const auto file = board.web_files.find(name);
    if (file == board.web_files.end()) {
        json(res, 404, error_json("no such file"));
        return;
    }
    res.status = 200;
    // The game cannot run under board_policy, which allows no scripts and no requests.
    secure(res, play_policy);
    res.set_content(file->second, web_type(name));
}

void show_counts(Board& board, httplib::Response& res) {
    bool reachable = true;
    const auto counts = board.store.counts(reachable);
    if (!reachable) {
        unavailable(res);
        return;
    }
    json(res, 200, "{\"pending\":" + std::to_string(counts[0]) + ",\"accepted\":" + std::to_string(counts[1]) +
                       ",\"rejected\":" + std::to_string(counts[2]) + "}\n");
}

}  // namespace

// The handlers keep a reference to board, so it must live as long as the server answers requests.
void add_routes(GuardedServer& server, Board& board) {
    // The form of the ids that sha256_hex makes. Upper-case digits or another length match no
    // route and end in the 404 below.
    const std::string id = "/([0-9a-f]{64})";
    server.Post("/api/submissions", [&](const auto& req, auto& res) { submit(board, req, res); });
    server.Post("/submit", [&](const auto& req, auto& res) { submit_form(board, req, res); });
    server.Get("/submit", [](const auto&, auto& res) { show_form(res); });
    server.Get("/api/submissions" + id, [&](const auto& req, auto& res) { show_submission(board, req, res, false); });
    server.Get("/submissions" + id, [&](const auto& req, auto& res) { show_submission(board, req, res, true); });
    server.Get("/recordings" + id, [&](const auto& req, auto& res) { send_recording(board, req, res); });
    server.Get("/api/board", [&](const auto& req, auto& res) { show_board(board, req, res, false); });
    server.Get("/", [&](const auto& req, auto& res) { show_board(board, req, res, true); });
    server.Get("/api/counts", [&](const auto&, auto& res) { show_counts(board, res); });
    server.Get("/play/", [&](const auto&, auto& res) { send_web_file(board, "index.html", res); });
    // The same pattern as the names read_web_files accepts: no slash and no leading dot.
    server.Get("/play/([A-Za-z0-9_-][A-Za-z0-9._-]*)",
               [&](const auto& req, auto& res) { send_web_file(board, req.matches[1], res); });
    server.set_pre_routing_handler([&](const auto& req, auto& res) { return refuse_early(board, req, res); });
    server.set_error_handler([](const auto& req, auto& res) {
        (void)req;
        // The library calls this handler for error statuses set by the routes as well; without
        // this check their own reasons would be overwritten.
        if (!res.body.empty()) {
            return;  // an answer of the board's own
        }
        const std::string reason = res.status == 413 ? "the body is larger than the board takes"
                                 : res.status == 404 ? "no such page"
                                                     : "the request could not be served";
        json(res, res.status, error_json(reason));
    });
}

// With the error code passed in, a folder that is missing or cannot be opened gives an empty map
// instead of an exception.
std::map<std::string, std::string> read_web_files(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    const std::regex plain("[A-Za-z0-9_-][A-Za-z0-9._-]*");
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Files over 64 MiB are left out, as all are held in memory. A failed file_size returns
        // the largest value, so that file is skipped too.
        if (!entry.is_regular_file(error) || !std::regex_match(name, plain) || entry.file_size(error) > (64u << 20)) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

}  // namespace board
