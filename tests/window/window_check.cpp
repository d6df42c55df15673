// The window back end driven from a test script: it opens the screen full
// screen and answers one line on standard output for every command line it
// reads on standard input. Between commands it waits in 5 ms steps, as the
// game does, so the window keeps being served.
//
//   draw FILE    draws the picture of FILE ("box x1 y1 x2 y2 RRGGBB" filled,
//                "pixel x y RRGGBB"), answers "drawn N" with N shapes drawn
//   mouse        "mouse X Y BUTTONS"
//   set X Y      sets the mouse (pointer hidden) and answers with the very
//                next reading, "set X Y BUTTONS"
//   key CODE     "key CODE V", V -1 while the key is held, else 0
//   wait N       an interruptible wait of N ms, answers "waited MS"
//   quit         ends the program with status 0
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"

namespace {

void answer(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int draw_picture(const std::string& file_name) {
    std::ifstream file(file_name);
    if (!file) {
        return -1;
    }
    int shapes = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        unsigned colour = 0;
        if (kind == "box") {
            float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (words >> x1 >> y1 >> x2 >> y2 >> std::hex >> colour) {
                platform::draw_line_or_box(x1, y1, x2, y2, 0xFF000000u | colour, 2, 0xFFFF);
                ++shapes;
            }
        } else if (kind == "pixel") {
            float x = 0, y = 0;
            if (words >> x >> y >> std::hex >> colour) {
                platform::set_pixel(x, y, 0xFF000000u | colour);
                ++shapes;
            }
        }
    }
    return shapes;
}

std::string reading_text(const platform::MouseReading& reading) {
    return std::to_string(reading.x) + " " + std::to_string(reading.y) + " " +
           std::to_string(reading.buttons);
}

bool run_command(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "draw") {
        std::string file_name;
        words >> file_name;
        answer("drawn " + std::to_string(draw_picture(file_name)));
    } else if (command == "mouse") {
        answer("mouse " + reading_text(platform::read_mouse()));
    } else if (command == "set") {
        int x = 0, y = 0;
        words >> x >> y;
        platform::set_mouse(x, y, 0, -1);
        answer("set " + reading_text(platform::read_mouse()));
    } else if (command == "key") {
        int code = 0;
        words >> code;
        answer("key " + std::to_string(code) + " " +
               std::to_string(static_cast<int>(platform::is_key_down(code))));
    } else if (command == "wait") {
        int milliseconds = 0;
        words >> milliseconds;
        const double start = platform::clock_seconds();
        platform::wait_interruptible(milliseconds);
        const double elapsed_ms = (platform::clock_seconds() - start) * 1000.0;
        answer("waited " + std::to_string(static_cast<long>(elapsed_ms)));
    } else if (command == "quit") {
        return false;
    } else {
        answer("unknown " + command);
    }
    return true;
}

}  // namespace

int main() {
    platform::open_screen(640, 480, 16, 1, true, 0);
    answer("ready");
    std::string pending;
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) {
            platform::wait_uninterruptible(5);
            continue;
        }
        char buffer[512];
        const ssize_t length = read(STDIN_FILENO, buffer, sizeof buffer);
        if (length <= 0) {
            return 0;
        }
        pending.append(buffer, static_cast<std::size_t>(length));
        for (std::size_t end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!run_command(line)) {
                return 0;
            }
        }
    }
}
