/*
 * Translates the browser's name of a physical key into a PC scan code and an extended flag, by a
 * linear search through a constant table. The key handler in web_input.cpp calls it for key-down
 * and key-up alike and uses the pair as the index of its held-key array, so both events of a key
 * have to give the same pair. The lookup keeps no state, so it can be called at any time.
 */
#include "platform/web/web_keys.h"

namespace platform::web {
namespace {

struct NamedKey {
    // Views a string literal, which lives as long as the program, so the table copies no text.
    std::string_view code;  // KeyboardEvent.code
    // Has to stay between 1 and 127: on_key ignores a code outside that range, and such a row
    // would have no effect. The highest here is 0x7D, which is 125.
    int pc;                 // scan code of set 1
    // Tells apart two keys that share a code: Enter and NumpadEnter are both 0x1C, and without the
    // flag releasing one would clear the held state of the other.
    bool extended;          // sent with an E0 prefix
};

// A name belongs in one row only, as the search takes the first match and a second row would never
// be reached. The pair of code and flag should be unique too, because the held state is kept per
// pair.
constexpr NamedKey named_keys[] = {
    {"Escape", 0x01, false},        {"Digit1", 0x02, false},
    {"Digit2", 0x03, false},        {"Digit3", 0x04, false},
    {"Digit4", 0x05, false},        {"Digit5", 0x06, false},
    {"Digit6", 0x07, false},        {"Digit7", 0x08, false},
    {"Digit8", 0x09, false},        {"Digit9", 0x0A, false},
    {"Digit0", 0x0B, false},        {"Minus", 0x0C, false},
    {"Equal", 0x0D, false},         {"Backspace", 0x0E, false},
    {"Tab", 0x0F, false},           {"KeyQ", 0x10, false},
    {"KeyW", 0x11, false},          {"KeyE", 0x12, false},
    {"KeyR", 0x13, false},          {"KeyT", 0x14, false},
    {"KeyY", 0x15, false},          {"KeyU", 0x16, false},
    {"KeyI", 0x17, false},          {"KeyO", 0x18, false},
    {"KeyP", 0x19, false},          {"BracketLeft", 0x1A, false},
    {"BracketRight", 0x1B, false},  {"Enter", 0x1C, false},
    {"NumpadEnter", 0x1C, true},    {"ControlLeft", 0x1D, false},
    {"ControlRight", 0x1D, true},   {"KeyA", 0x1E, false},
    {"KeyS", 0x1F, false},          {"KeyD", 0x20, false},
    {"KeyF", 0x21, false},          {"KeyG", 0x22, false},
    {"KeyH", 0x23, false},          {"KeyJ", 0x24, false},
    {"KeyK", 0x25, false},          {"KeyL", 0x26, false},
    {"Semicolon", 0x27, false},     {"Quote", 0x28, false},
    {"Backquote", 0x29, false},     {"ShiftLeft", 0x2A, false},
    {"Backslash", 0x2B, false},     {"KeyZ", 0x2C, false},
    {"KeyX", 0x2D, false},          {"KeyC", 0x2E, false},
    {"KeyV", 0x2F, false},          {"KeyB", 0x30, false},
    {"KeyN", 0x31, false},          {"KeyM", 0x32, false},
    {"Comma", 0x33, false},         {"Period", 0x34, false},
    {"Slash", 0x35, false},         {"NumpadDivide", 0x35, true},
    {"ShiftRight", 0x36, false},    {"NumpadMultiply", 0x37, false},
    {"PrintScreen", 0x37, true},    {"AltLeft", 0x38, false},
    {"AltRight", 0x38, true},       {"Space", 0x39, false},
    {"CapsLock", 0x3A, false},      {"F1", 0x3B, false},
    {"F2", 0x3C, false},            {"F3", 0x3D, false},
    {"F4", 0x3E, false},            {"F5", 0x3F, false},
    {"F6", 0x40, false},            {"F7", 0x41, false},
    {"F8", 0x42, false},            {"F9", 0x43, false},
    {"F10", 0x44, false},           {"NumLock", 0x45, false},
    {"ScrollLock", 0x46, false},    {"Numpad7", 0x47, false},
    {"Home", 0x47, true},           {"Numpad8", 0x48, false},
    {"ArrowUp", 0x48, true},        {"Numpad9", 0x49, false},
    {"PageUp", 0x49, true},         {"NumpadSubtract", 0x4A, false},
    {"Numpad4", 0x4B, false},       {"ArrowLeft", 0x4B, true},
    {"Numpad5", 0x4C, false},       {"Numpad6", 0x4D, false},
    {"ArrowRight", 0x4D, true},     {"NumpadAdd", 0x4E, false},
    {"Numpad1", 0x4F, false},       {"End", 0x4F, true},
    {"Numpad2", 0x50, false},       {"ArrowDown", 0x50, true},
    {"Numpad3", 0x51, false},       {"PageDown", 0x51, true},
    {"Numpad0", 0x52, false},       {"Insert", 0x52, true},
    {"NumpadDecimal", 0x53, false}, {"Delete", 0x53, true},
    {"IntlBackslash", 0x56, false}, {"F11", 0x57, false},
    {"F12", 0x58, false},           {"MetaLeft", 0x5B, true},
    {"MetaRight", 0x5C, true},      {"ContextMenu", 0x5D, true},
    {"F13", 0x64, false},           {"F14", 0x65, false},
    {"F15", 0x66, false},           {"F16", 0x67, false},
    {"F17", 0x68, false},           {"F18", 0x69, false},
    {"F19", 0x6A, false},           {"F20", 0x6B, false},
    {"F21", 0x6C, false},           {"F22", 0x6D, false},
    {"F23", 0x6E, false},           {"F24", 0x76, false},
    {"KanaMode", 0x70, false},      {"IntlRo", 0x73, false},
    {"Convert", 0x79, false},       {"NonConvert", 0x7B, false},
    {"IntlYen", 0x7D, false},
};

}  // namespace

// The comparison is exact, including case. "ArrowLeft" gives 0x4B with the flag set, "Numpad4"
// gives 0x4B without it.
std::optional<core::PcKey> pc_key_of_code(std::string_view code) {
    for (const NamedKey& key : named_keys) {
        if (key.code == code) {
            return core::PcKey{key.pc, key.extended};
        }
    }
    // For a name without a row on_key returns before it changes any state, and the page keeps its
    // own handling of the key.
    return std::nullopt;
}

}  // namespace platform::web
