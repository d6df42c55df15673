// A gamepad for the whole-game window test, linked into a test copy of the
// game beside the game's own entry (shell/main.cpp, unchanged): a thread of
// its own, started before main, reads lines from standard input and plays
// them on one of SDL's virtual joysticks, as a player's pad plugged in while
// the game runs. The game reads it through its window back end as it reads
// any gamepad; nothing of the game knows this file is there.
//
//   attach                  plugs the pad in, once the game has started SDL's
//                           game controllers (it waits up to 5 s for that)
//   stick X Y               the left stick's axes, -32768 to 32767
//   button A|B|X|BACK 0|1   a button let go or held
//
// Each line played is answered on standard error ("pad: attached", "pad:
// stick 0 -28000", or "pad: ... refused: why"), where the test reads it.
// The test sends nothing once Back has ended the game: SDL's joysticks are
// gone with the program's end.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Pad {
    SDL_JoystickID id = -1;
    SDL_Joystick* joystick = nullptr;
};

bool controllers_started_within(std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string attach(Pad& pad) {
    if (pad.joystick != nullptr) {
        return "already attached";
    }
    if (!controllers_started_within(std::chrono::milliseconds(5000))) {
        return "the game started no game controllers";
    }
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "loopchase test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        return SDL_GetError();
    }
    pad.joystick = SDL_JoystickOpen(index);
    if (pad.joystick == nullptr) {
        return SDL_GetError();
    }
    pad.id = SDL_JoystickInstanceID(pad.joystick);
    return {};
}

bool button_of(const std::string& name, SDL_GameControllerButton& button) {
    if (name == "A") {
        button = SDL_CONTROLLER_BUTTON_A;
    } else if (name == "B") {
        button = SDL_CONTROLLER_BUTTON_B;
    } else if (name == "X") {
        button = SDL_CONTROLLER_BUTTON_X;
    } else if (name == "BACK") {
        button = SDL_CONTROLLER_BUTTON_BACK;
    } else {
        return false;
    }
    return true;
}

bool axis_value(long value) { return value >= -32768 && value <= 32767; }

// Plays one line; an empty string when it was played, else why not.
std::string play(Pad& pad, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "attach") {
        return attach(pad);
    }
    if (pad.joystick == nullptr) {
        return "no pad attached";
    }
    if (command == "stick") {
        long x = 0;
        long y = 0;
        if (!(words >> x >> y) || !axis_value(x) || !axis_value(y)) {
            return "stick wants X Y, -32768 to 32767";
        }
        const bool set = SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_LEFTX,
                                                    static_cast<Sint16>(x)) == 0 &&
                         SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_LEFTY,
                                                    static_cast<Sint16>(y)) == 0;
        return set ? std::string() : std::string(SDL_GetError());
    }
    if (command == "button") {
        std::string name;
        int down = -1;
        SDL_GameControllerButton button{};
        if (!(words >> name >> down) || !button_of(name, button) || (down != 0 && down != 1)) {
            return "button wants A|B|X|BACK 0|1";
        }
        return SDL_JoystickSetVirtualButton(pad.joystick, button, static_cast<Uint8>(down)) == 0
                   ? std::string()
                   : std::string(SDL_GetError());
    }
    return "unknown command";
}

void feed_from_standard_input() {
    Pad pad;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) {
            continue;
        }
        const std::string refused = play(pad, line);
        if (refused.empty()) {
            std::fprintf(stderr, "pad: %s\n", line == "attach" ? "attached" : line.c_str());
        } else {
            std::fprintf(stderr, "pad: %s refused: %s\n", line.c_str(), refused.c_str());
        }
    }
}

// Started before main; the thread ends at the end of standard input, or with
// the program.
[[maybe_unused]] const bool feeding = [] {
    std::thread(feed_from_standard_input).detach();
    return true;
}();

}  // namespace
