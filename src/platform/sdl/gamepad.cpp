#include "platform/sdl/gamepad.h"

#include <SDL.h>

#include <atomic>

#include "platform/backend.h"

namespace platform::sdl {
namespace {

constexpr int esc_scan_code = 0x01;

// The buttons the core is told of, as one mask: the pointer's three, then
// Back.
constexpr int a_bit = 1;
constexpr int b_bit = 2;
constexpr int x_bit = 4;
constexpr int back_bit = 8;

// A press and release that both fall between two readings leave the levels
// as they were; SDL's button-down events, noted as they are pushed, keep
// such a press until the next reading. A device plugged in (or a joystick
// that a new mapping makes a controller) is noted the same way, so that
// with no controller open a reading asks SDL's list of devices, which
// takes a lock, only after one came. The watch may be called from any
// thread that pushes an event, hence the atomics.
struct DownLatch {
    std::atomic<SDL_JoystickID> watched{-1};  // the open controller's, or none
    std::atomic<int> downs{0};
    std::atomic<bool> devices_came{true};  // the list is looked at once at start
};

struct Pads {
    bool started = false;
    SDL_GameController* controller = nullptr;
    PadLevels levels;
    int told = 0;  // the presses the latest reading told
    DownLatch latch;
};

Pads& the_pads() {
    static Pads pads;
    return pads;
}

int bit_of(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return a_bit;
        case SDL_CONTROLLER_BUTTON_B:
            return b_bit;
        case SDL_CONTROLLER_BUTTON_X:
            return x_bit;
        case SDL_CONTROLLER_BUTTON_BACK:
            return back_bit;
        default:
            return 0;
    }
}

int note_pad_event(void* data, SDL_Event* event) {
    auto& latch = *static_cast<DownLatch*>(data);
    switch (event->type) {
        case SDL_CONTROLLERBUTTONDOWN:
            if (event->cbutton.which == latch.watched.load()) {
                latch.downs.fetch_or(bit_of(event->cbutton.button));
            }
            break;
        case SDL_JOYDEVICEADDED:
        case SDL_CONTROLLERDEVICEADDED:
            latch.devices_came.store(true);
            break;
        default:
            break;
    }
    return 0;  // a watch's answer is not looked at
}

// Latches the downs of `controller` from now on, forgetting any of another.
void watch_downs_of(DownLatch& latch, SDL_GameController* controller) {
    SDL_Joystick* joystick =
        controller != nullptr ? SDL_GameControllerGetJoystick(controller) : nullptr;
    latch.watched.store(joystick != nullptr ? SDL_JoystickInstanceID(joystick) : -1);
    latch.downs.store(0);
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

int mask_of(const PadLevels& pad) {
    return (pad.a ? a_bit : 0) | (pad.b ? b_bit : 0) | (pad.x ? x_bit : 0) |
           (pad.back ? back_bit : 0);
}

// Tells the core of the presses in a mask, A, B and X as its mouse buttons.
void tell_presses(int pressed) {
    const int buttons = pressed & (a_bit | b_bit | x_bit);
    if (buttons != 0) {
        core::button_pressed(buttons);
    }
    if ((pressed & back_bit) != 0) {
        core::key_pressed(esc_scan_code);
        core::register_key_stroke();
    }
}

}  // namespace

void start_gamepads() {
    Pads& pads = the_pads();
    if (!pads.started && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        pads.started = true;
        // Between two readings the window's event pump reads the pad (as
        // SDL's pump does while joystick events are on, their default) and
        // sends its downs; the watch sees one only while the event is on.
        SDL_EventState(SDL_CONTROLLERBUTTONDOWN, SDL_ENABLE);
        SDL_EventState(SDL_JOYDEVICEADDED, SDL_ENABLE);
        SDL_EventState(SDL_CONTROLLERDEVICEADDED, SDL_ENABLE);
        SDL_AddEventWatch(note_pad_event, &pads.latch);
    }
}

PadLevels poll_gamepad() {
    Pads& pads = the_pads();
    if (!pads.started) {
        return {};
    }
    // With none open, the list SDL's event pump keeps is looked at alone,
    // and only after a device came: a game with no gamepad reads no device.
    // (Taken before the look: a device coming during it is looked for again.)
    if (pads.controller == nullptr && pads.latch.devices_came.load() &&
        pads.latch.devices_came.exchange(false)) {
        pads.controller = first_controller();
        watch_downs_of(pads.latch, pads.controller);
    }
    if (pads.controller != nullptr) {
        SDL_GameControllerUpdate();
        if (SDL_GameControllerGetAttached(pads.controller) != SDL_TRUE) {
            SDL_GameControllerClose(pads.controller);
            pads.controller = nullptr;
            watch_downs_of(pads.latch, nullptr);
            pads.latch.devices_came.store(true);  // another may be plugged in still
        }
    }
    const PadLevels now = pads.controller != nullptr ? levels_of(pads.controller) : PadLevels{};
    // The downs are taken after the levels: a down pushed by the update
    // above is in both, and told once.
    const int rises = mask_of(now) & ~mask_of(pads.levels);
    pads.told = rises | (pads.latch.downs.load() != 0 ? pads.latch.downs.exchange(0) : 0);
    tell_presses(pads.told);
    pads.levels = now;
    return now;
}

bool gamepad_may_have_news() {
    const Pads& pads = the_pads();
    return pads.started && (pads.controller != nullptr || pads.latch.devices_came.load());
}

const PadLevels& latest_pad_levels() { return the_pads().levels; }

int latest_pad_presses() { return the_pads().told; }

}  // namespace platform::sdl
