// The window's keys: which presses set the key-stroke register, and the
// full-screen switch. No display is needed: only the key records are read.
#include <gtest/gtest.h>

#include "platform/sdl/keys.h"

namespace loopchase_test {
namespace {

// A key as SDL reports it: with the character the layout types, or none.
SDL_Keysym key(SDL_Scancode code, SDL_Keycode character = SDLK_UNKNOWN, Uint16 modifiers = 0) {
    // Zeroed first, so the fields not set below hold 0 rather than leftovers.
    SDL_Keysym keysym{};
    keysym.scancode = code;
    // SDLK_UNKNOWN means the key types no character. The sym is then the scan code with SDL's bit
    // 30 set, as SDL itself names such keys: F1, scan code 58, gives 0x4000003A, which is SDLK_F1.
    keysym.sym = character != SDLK_UNKNOWN ? character : SDL_SCANCODE_TO_KEYCODE(code);
    keysym.mod = modifiers;
    return keysym;
}

// The name is what a failure prints, since a key record has no readable form of its own.
struct StrokeCase {
    const char* name;
    SDL_Keysym keysym;
    bool registers;
};

TEST(WindowKeys, KeyStrokes) {
    // A sym other than 0 does not make a stroke: left Shift, built here without a character, has
    // 0x400000E1 and must not register, while F1 and the cursor keys, built the same way, must.
    const StrokeCase cases[] = {
        {"letter", key(SDL_SCANCODE_A, 'a'), true},
        {"Esc", key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), true},
        {"Enter", key(SDL_SCANCODE_RETURN, SDLK_RETURN), true},
        {"Backspace", key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), true},
        {"Tab", key(SDL_SCANCODE_TAB, SDLK_TAB), true},
        // A key of another layout that types a character SDL knows only by it.
        {"a key of no PC code typing a character", key(SDL_SCANCODE_INTERNATIONAL6, 0xE9), true},
        {"F1", key(SDL_SCANCODE_F1), true},
        {"F12", key(SDL_SCANCODE_F12), true},
        {"F13", key(SDL_SCANCODE_F13), true},
        {"F24", key(SDL_SCANCODE_F24), true},
        {"Insert", key(SDL_SCANCODE_INSERT), true},
        {"Home", key(SDL_SCANCODE_HOME), true},
        {"Page Down", key(SDL_SCANCODE_PAGEDOWN), true},
        {"cursor up", key(SDL_SCANCODE_UP), true},
        {"cursor left", key(SDL_SCANCODE_LEFT), true},
        {"keypad /", key(SDL_SCANCODE_KP_DIVIDE), true},
        {"keypad 5", key(SDL_SCANCODE_KP_5), true},
        {"keypad Enter", key(SDL_SCANCODE_KP_ENTER), true},
        {"keypad .", key(SDL_SCANCODE_KP_PERIOD), true},
        {"left Shift", key(SDL_SCANCODE_LSHIFT), false},
        {"right Shift", key(SDL_SCANCODE_RSHIFT), false},
        {"left Ctrl", key(SDL_SCANCODE_LCTRL), false},
        {"right Ctrl", key(SDL_SCANCODE_RCTRL), false},
        {"left Alt", key(SDL_SCANCODE_LALT), false},
        {"right Alt", key(SDL_SCANCODE_RALT), false},
        {"Caps Lock", key(SDL_SCANCODE_CAPSLOCK), false},
        {"Num Lock", key(SDL_SCANCODE_NUMLOCKCLEAR), false},
        {"Scroll Lock", key(SDL_SCANCODE_SCROLLLOCK), false},
        {"Print Screen", key(SDL_SCANCODE_PRINTSCREEN), false},
        {"Windows", key(SDL_SCANCODE_LGUI), false},
        {"menu", key(SDL_SCANCODE_APPLICATION), false},
        {"volume up", key(SDL_SCANCODE_VOLUMEUP), false},
    };
    // EXPECT lets the loop go on after a mismatch, so one run names all the keys that are wrong.
    for (const StrokeCase& c : cases) {
        EXPECT_EQ(platform::sdl::registers_stroke(c.keysym), c.registers) << c.name;
    }
}

TEST(WindowKeys, AltEnterSwitchesFullScreen) {
    // The left and right Alt are separate modifier bits, 0x100 and 0x200, and the two Enter keys
    // have separate scan codes. These two lines cover each Alt and each Enter once.
    EXPECT_TRUE(platform::sdl::is_full_screen_switch(key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT)));
    EXPECT_TRUE(platform::sdl::is_full_screen_switch(key(SDL_SCANCODE_KP_ENTER, SDLK_UNKNOWN, KMOD_RALT)));
    // Half of the combination is not enough: Enter without Alt must remain an ordinary key, and
    // Alt with a letter must not switch.
    EXPECT_FALSE(platform::sdl::is_full_screen_switch(key(SDL_SCANCODE_RETURN, SDLK_RETURN)));
    EXPECT_FALSE(platform::sdl::is_full_screen_switch(key(SDL_SCANCODE_A, 'a', KMOD_LALT)));
}

}  // namespace
}  // namespace loopchase_test
