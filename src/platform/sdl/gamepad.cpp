#include "platform/sdl/gamepad.h"

#include <SDL.h>

#include "platform/backend.h"

namespace platform::sdl {
namespace {

constexpr int esc_scan_code = 0x01;

struct Pads {
    bool started = false;
    SDL_GameController* controller = nullptr;
    PadLevels levels;
};

Pads& the_pads() {
    static Pads pads;
    return pads;
}

SDL_GameController* first_controller() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_IsGameController(i) == SDL_TRUE) {
            if (SDL_GameController* c = SDL_GameControllerOpen(i)) {
                return c;
            }
        }
    }
    return nullptr;
}

bool held(SDL_GameController* c, SDL_GameControllerButton button) {
    return SDL_GameControllerGetButton(c, button) != 0;
}

PadLevels levels_of(SDL_GameController* c) {
    PadLevels pad;
    pad.stick_x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    pad.stick_y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    pad.a = held(c, SDL_CONTROLLER_BUTTON_A);
    pad.b = held(c, SDL_CONTROLLER_BUTTON_B);
    pad.x = held(c, SDL_CONTROLLER_BUTTON_X);
    pad.back = held(c, SDL_CONTROLLER_BUTTON_BACK);
    return pad;
}

void tell_presses(const PadLevels& before, const PadLevels& now) {
    if (now.a && !before.a) core::button_pressed(1);
    if (now.b && !before.b) core::button_pressed(2);
    if (now.x && !before.x) core::button_pressed(4);
    if (now.back && !before.back) {
        core::key_pressed(esc_scan_code);
        core::register_key_stroke();
    }
}

}  // namespace

void start_gamepads() {
    Pads& pads = the_pads();
    if (!pads.started && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        pads.started = true;
    }
}

PadLevels poll_gamepad() {
    Pads& pads = the_pads();
    if (!pads.started) {
        return {};
    }
    // With none open, the list SDL's event pump keeps is looked at alone:
    // a game with no gamepad reads no device.
    if (pads.controller == nullptr) {
        pads.controller = first_controller();
    }
    if (pads.controller != nullptr) {
        SDL_GameControllerUpdate();
        if (SDL_GameControllerGetAttached(pads.controller) != SDL_TRUE) {
            SDL_GameControllerClose(pads.controller);
            pads.controller = nullptr;
        }
    }
    const PadLevels now = pads.controller != nullptr ? levels_of(pads.controller) : PadLevels{};
    tell_presses(pads.levels, now);
    pads.levels = now;
    return now;
}

const PadLevels& latest_pad_levels() { return the_pads().levels; }

}  // namespace platform::sdl
