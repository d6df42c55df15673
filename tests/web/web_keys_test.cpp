// The browser's key names (KeyboardEvent.code) as the PC scan codes of set 1
// that the game reads, and which of them set the key-stroke register.
#include <gtest/gtest.h>

#include <utility>

#include "platform/web/web_keys.h"

namespace loopchase_test {
namespace {

using platform::core::PcKey;

// One expected translation. Set 1 marks some keys with a prefix byte, E0, ahead of the code; the
// prefix is held apart in extended, so pc stays within one byte and two keys may share it.
struct NamedCase {
    const char* code;
    int pc;
    bool extended;
};

TEST(WebKeys, PcScanCodesOfTheBrowsersNames) {
    // Several rows differ by the flag alone: Enter and NumpadEnter are both 0x1C, ArrowUp and
    // Numpad8 both 0x48, Delete and NumpadDecimal both 0x53. A table that dropped the flag would
    // merge each pair.
    const NamedCase cases[] = {
        {"Escape", 0x01, false},        {"Digit1", 0x02, false},      {"Digit0", 0x0B, false},
        {"KeyQ", 0x10, false},          {"KeyA", 0x1E, false},        {"KeyZ", 0x2C, false},
        {"Space", 0x39, false},         {"Enter", 0x1C, false},       {"NumpadEnter", 0x1C, true},
        {"ArrowUp", 0x48, true},        {"Numpad8", 0x48, false},     {"Home", 0x47, true},
        {"Delete", 0x53, true},         {"NumpadDecimal", 0x53, false}, {"ControlRight", 0x1D, true},
        {"AltRight", 0x38, true},       {"F1", 0x3B, false},          {"F10", 0x44, false},
        {"F11", 0x57, false},           {"F12", 0x58, false},         {"IntlBackslash", 0x56, false},
        {"MetaLeft", 0x5B, true},       {"ShiftRight", 0x36, false},  {"Backquote", 0x29, false},
    };
    for (const NamedCase& c : cases) {
        const auto key = platform::web::pc_key_of_code(c.code);
        // Must stop the test here: reading through an empty optional below is undefined.
        ASSERT_TRUE(key.has_value()) << c.code;
        EXPECT_EQ(key->code, c.pc) << c.code;
        EXPECT_EQ(key->extended, c.extended) << c.code;
    }
}

TEST(WebKeys, KeysAPcKeyboardHasNot) {
    // Names match exactly: "keya" differs from KeyA by case and "Escape " by its trailing blank,
    // so a lookup that folded case or trimmed would fail here.
    for (const char* code : {"MediaPlayPause", "Fn", "", "keya", "Escape "}) {
        EXPECT_FALSE(platform::web::pc_key_of_code(code).has_value()) << '"' << code << '"';
    }
}

// Keys that type, the cursor block and the function keys set the register;
// modifiers and locks alone do not.
TEST(WebKeys, KeyStrokes) {
    // The names go through pc_key_of_code first, so a wrong scan code or flag there can also show
    // up as a wrong answer here.
    const std::pair<const char*, bool> cases[] = {
        {"KeyA", true},        {"Escape", true},     {"Enter", true},     {"Tab", true},
        {"ArrowLeft", true},   {"PageDown", true},   {"F1", true},        {"F12", true},
        {"NumpadEnter", true}, {"Numpad5", true},    {"ShiftLeft", false}, {"ShiftRight", false},
        {"ControlLeft", false}, {"ControlRight", false}, {"AltLeft", false}, {"AltRight", false},
        {"CapsLock", false},   {"NumLock", false},   {"MetaLeft", false},
    };
    for (const auto& [code, registers] : cases) {
        const auto key = platform::web::pc_key_of_code(code);
        ASSERT_TRUE(key.has_value()) << code;
        EXPECT_EQ(platform::core::registers_stroke(*key), registers) << code;
    }
}

}  // namespace
}  // namespace loopchase_test
