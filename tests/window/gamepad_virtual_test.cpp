// The window's gamepad read through SDL's virtual joystick: a controller
// attached after start is found, its stick and buttons read as set, and a
// game with no gamepad reads rest.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/sdl/gamepad.h"

namespace loopchase_test {
namespace {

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

}  // namespace
}  // namespace loopchase_test
