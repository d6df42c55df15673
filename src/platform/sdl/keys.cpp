// SDL's scan codes as PC scan codes, and which presses are key strokes.
#include "platform/sdl/keys.h"

#include <array>
#include <cstddef>

#include "platform/backend.h"

namespace platform::sdl {
namespace {

// Ties SDL keys to PC scan codes through one constant table, read in two directions. For a press,
// the table is searched by SDL key, and the PC code found goes to the core, which applies its
// stroke rule or notes the press. For a held key, an index by PC code, built from the same table
// at compile time, gives the SDL keys to look up in SDL's keyboard state. A key added to the table
// therefore reaches both directions.
struct KeyCode {
    SDL_Scancode key;
    int pc;  // PC scan code, set 1; keys with an E0 prefix share the low byte
    bool extended = false;  // E0 prefix
};

// Each SDL key stands here once, so a search may stop at its first match. A PC code may repeat,
// with the prefix (28 for Return and keypad Enter) or without it (43 for two keys). Codes must
// stay from 0 to 127, because they index the table of held keys.
constexpr KeyCode key_codes[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_KP_ENTER, 28, true},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_RCTRL, 29, true},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_KP_DIVIDE, 53, true},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_PRINTSCREEN, 55, true},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_RALT, 56, true},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_HOME, 71, true},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_UP, 72, true},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_PAGEUP, 73, true},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_LEFT, 75, true},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_RIGHT, 77, true},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_END, 79, true},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_DOWN, 80, true},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_PAGEDOWN, 81, true},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_INSERT, 82, true},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_DELETE, 83, true},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_LGUI, 91, true},
    {SDL_SCANCODE_RGUI, 92, true},
    {SDL_SCANCODE_APPLICATION, 93, true},
    {SDL_SCANCODE_INTERNATIONAL2, 112},
    {SDL_SCANCODE_INTERNATIONAL1, 115},
    {SDL_SCANCODE_INTERNATIONAL4, 121},
    {SDL_SCANCODE_INTERNATIONAL5, 123},
    {SDL_SCANCODE_INTERNATIONAL3, 125},
};

// Both ends count as inside.
bool is_between(SDL_Scancode key, SDL_Scancode first, SDL_Scancode last) {
    return key >= first && key <= last;
}

// The pointer leads into the constant table, so it stays valid and nobody frees it. Null means the
// key has no PC code here, which callers must check.
const KeyCode* pc_key_of(SDL_Scancode key) {
    for (const KeyCode& code : key_codes) {
        if (code.key == key) {
            return &code;
        }
    }
    return nullptr;
}

}  // namespace

// The PC keyboard's rule, and besides every key that types a character in
// the layout and the function keys beyond F12.
bool registers_stroke(const SDL_Keysym& key) {
    // SDL sets the mask bit in the key codes of keys without a character, such as F1 or the
    // arrows; 'a' is plain 97 and passes. SDLK_UNKNOWN is 0, so its mask bit is clear too and it
    // has to be ruled out separately.
    if (key.sym != SDLK_UNKNOWN && (key.sym & SDLK_SCANCODE_MASK) == 0) {
        return true;
    }
    // These keys have no entry in the table, so the lookup below would turn them down.
    if (is_between(key.scancode, SDL_SCANCODE_F13, SDL_SCANCODE_F24)) {
        return true;
    }
    const KeyCode* code = pc_key_of(key.scancode);
    // The prefix goes along because the low byte alone is ambiguous: Home and keypad 7 are both
    // 71.
    return code != nullptr && core::registers_stroke({code->pc, code->extended});
}

bool is_full_screen_switch(const SDL_Keysym& key) {
    // Compares the physical key, whatever the layout makes of it; either Alt will do.
    return (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
           (key.mod & KMOD_ALT) != 0;
}

void note_pc_key_press(const SDL_Keysym& key) {
    // Only the low byte is passed on, so Up and keypad 8 both arrive as 72. A key without a PC
    // code is dropped silently.
    if (const KeyCode* code = pc_key_of(key.scancode)) {
        core::key_pressed(code->pc);
    }
}

namespace {

// The SDL keys of each PC scan code (keys with an E0 prefix share the low
// byte with one without), so that a level is read without a look through
// the whole table.
constexpr int keys_a_pc_code = 3;
// Set 1 keeps the top bit of a code byte for releases, which leaves seven bits for the key.
constexpr int pc_codes = 128;

struct KeysOfPcCode {
    int count = 0;
    SDL_Scancode keys[keys_a_pc_code] = {};
};

// Turns the table round. For code 28 the entry ends with Return, keypad Enter and a count of 2; a
// code no key has keeps a count of 0.
constexpr std::array<KeysOfPcCode, pc_codes> keys_by_pc_code() {
    std::array<KeysOfPcCode, pc_codes> by_code{};
    for (const KeyCode& code : key_codes) {
        KeysOfPcCode& keys = by_code[static_cast<std::size_t>(code.pc)];
        keys.keys[keys.count++] = code.key;  // too many for a code: no constant
    }
    return by_code;
}

// Being constexpr forces the build at compile time, which is what makes an overfull entry a
// compile error.
constexpr std::array<KeysOfPcCode, pc_codes> keys_of_pc_code = keys_by_pc_code();

}  // namespace

// Keys sharing a low byte count as one: 72 reads as held while either Up or keypad 8 is down.
bool is_pc_key_held(int scan_code) {
    if (scan_code < 0 || scan_code >= pc_codes) {
        return false;
    }
    // SDL's array of levels stays where it is for as long as SDL runs.
    static const Uint8* const levels = SDL_GetKeyboardState(nullptr);
    const KeysOfPcCode& keys = keys_of_pc_code[static_cast<std::size_t>(scan_code)];
    // Stops at the count, since the unused slots hold zero, which is no real key.
    for (int i = 0; i < keys.count; ++i) {
        // SDL indexes this array by its own scan code and refreshes it as events are pumped, so
        // the answer is as recent as the last pump.
        if (levels[keys.keys[i]] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace platform::sdl
