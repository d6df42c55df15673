// The window's gamepad read through SDL's virtual joystick: a controller
// attached after start is found, its stick and buttons read as set, a game
// with no gamepad reads rest, and each press is told to the core once, a
// press over before the next reading too.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/internal/core.h"
#include "platform/platform.h"
#include "platform/sdl/gamepad.h"

namespace loopchase_test {
namespace {

using platform::sdl::latest_pad_presses;
using platform::sdl::PadLevels;
using platform::sdl::pad_buttons;
using platform::sdl::poll_gamepad;
using platform::sdl::start_gamepads;
using platform::sdl::stick_position;

class VirtualPad : public ::testing::Test {
protected:
    void SetUp() override {
        start_gamepads();
        ASSERT_EQ(poll_gamepad().stick_x, 0) << "no gamepad yet: at rest";
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "virtual test pad";
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index_, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(index_);
        ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (joystick_ != nullptr) {
            SDL_JoystickClose(joystick_);
        }
        SDL_JoystickDetachVirtual(index_);
    }
    void set_axis(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick_, axis, value);
    }
    void set_button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
    }
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

TEST_F(VirtualPad, StickFullTiltRightIsTheCentrePlus240) {
    set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    set_axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    poll_gamepad();
    const PadLevels pad = poll_gamepad();
    EXPECT_EQ(stick_position(pad.stick_x, 320, 640), 560);
    EXPECT_EQ(stick_position(pad.stick_y, 240, 480), 0);
}

TEST_F(VirtualPad, FaceButtonsAndBack) {
    set_button(SDL_CONTROLLER_BUTTON_A, true);
    set_button(SDL_CONTROLLER_BUTTON_X, true);
    poll_gamepad();
    PadLevels pad = poll_gamepad();
    EXPECT_EQ(pad_buttons(pad), 1 + 4);
    EXPECT_FALSE(pad.back);
    set_button(SDL_CONTROLLER_BUTTON_A, false);
    set_button(SDL_CONTROLLER_BUTTON_X, false);
    set_button(SDL_CONTROLLER_BUTTON_B, true);
    set_button(SDL_CONTROLLER_BUTTON_BACK, true);
    pad = poll_gamepad();
    EXPECT_EQ(pad_buttons(pad), 2);
    EXPECT_TRUE(pad.back);
}

struct PadButton {
    SDL_GameControllerButton button;
    const char* name;
    int told;  // as latest_pad_presses() gives it
};

constexpr PadButton told_buttons[] = {
    {SDL_CONTROLLER_BUTTON_A, "A", 1},
    {SDL_CONTROLLER_BUTTON_B, "B", 2},
    {SDL_CONTROLLER_BUTTON_X, "X", 4},
    {SDL_CONTROLLER_BUTTON_BACK, "Back", 8},
};

constexpr int esc = 0x01;

// What the core was told of Back since it was last asked: a stroke, and a
// press of Esc that reads as held (no window is open, so the level of Esc
// reads as up and only the press shows).
struct BackTold {
    bool stroke;
    bool esc_pressed;
};

BackTold take_back() {
    const bool esc_pressed = platform::is_key_down(esc) != 0;
    return {platform::core::take_key_stroke(), esc_pressed};
}

// Back, and no other button, is told at the first reading of its press as
// a key stroke and Esc down; the next reading tells neither.
void expect_back_told_first_only(const PadButton& b, const BackTold& first, const BackTold& second) {
    const bool back = b.button == SDL_CONTROLLER_BUTTON_BACK;
    EXPECT_EQ(first.stroke, back);
    EXPECT_EQ(first.esc_pressed, back);
    EXPECT_FALSE(second.stroke);
    EXPECT_FALSE(second.esc_pressed);
}

class PadPresses : public VirtualPad {
protected:
    void SetUp() override {
        VirtualPad::SetUp();
        poll_gamepad();  // opens it, all buttons up
        poll_gamepad();
        platform::core::reset_input_and_waits();
    }
    // The event pump of a window between two readings: SDL reads the pad
    // and sends its events.
    static void pump() { SDL_PumpEvents(); }
};

TEST_F(PadPresses, ATapBetweenTwoReadingsIsToldOnce) {
    for (const PadButton& b : told_buttons) {
        SCOPED_TRACE(b.name);
        set_button(b.button, true);
        pump();
        set_button(b.button, false);
        pump();
        poll_gamepad();
        EXPECT_EQ(latest_pad_presses(), b.told);
        const BackTold first = take_back();
        poll_gamepad();
        EXPECT_EQ(latest_pad_presses(), 0);
        const BackTold second = take_back();
        expect_back_told_first_only(b, first, second);
    }
}

TEST_F(PadPresses, AHeldPressIsToldOnce) {
    for (const PadButton& b : told_buttons) {
        SCOPED_TRACE(b.name);
        set_button(b.button, true);
        pump();  // the down is sent here, the level rises at the reading
        poll_gamepad();
        EXPECT_EQ(latest_pad_presses(), b.told);
        const BackTold first = take_back();
        pump();
        poll_gamepad();
        EXPECT_EQ(latest_pad_presses(), 0);
        const BackTold second = take_back();
        set_button(b.button, false);
        poll_gamepad();
        EXPECT_EQ(latest_pad_presses(), 0) << "a release is no press";
        expect_back_told_first_only(b, first, second);
    }
}

// Held at one reading and at the next, let go and pressed again in between:
// a second press.
TEST_F(PadPresses, PressedAgainBetweenReadingsWhileHeldIsASecondPress) {
    set_button(SDL_CONTROLLER_BUTTON_BACK, true);
    poll_gamepad();
    EXPECT_TRUE(take_back().stroke);
    set_button(SDL_CONTROLLER_BUTTON_BACK, false);
    pump();
    set_button(SDL_CONTROLLER_BUTTON_BACK, true);
    pump();
    EXPECT_TRUE(poll_gamepad().back);
    EXPECT_EQ(latest_pad_presses(), 8);
    EXPECT_TRUE(take_back().stroke);
}

}  // namespace
}  // namespace loopchase_test
