// The window's gamepad mapping: stick values as pointer positions (worked by
// hand: a dead zone of 4000, then 240 pixels over the 28767 values left),
// face buttons as the button mask, and which input gives the position.
#include <gtest/gtest.h>

#include "platform/sdl/gamepad_map.h"

namespace loopchase_test {
namespace {

using platform::sdl::InputChoice;
using platform::sdl::PadLevels;
using platform::sdl::follow_inputs;
using platform::sdl::pad_buttons;
using platform::sdl::pad_engaged;
using platform::sdl::stick_offset;
using platform::sdl::stick_position;

TEST(GamepadMap, FullTiltIsTheCentrePlus240) {
    EXPECT_EQ(stick_position(32767, 320, 640), 560);
    EXPECT_EQ(stick_position(-32768, 320, 640), 80);
    EXPECT_EQ(stick_position(-32767, 240, 480), 0);
    // Down from 240 the screen ends at row 479.
    EXPECT_EQ(stick_position(32767, 240, 480), 479);
}

TEST(GamepadMap, DeadZoneEdge) {
    EXPECT_EQ(stick_offset(0), 0);
    EXPECT_EQ(stick_offset(4000), 0);
    EXPECT_EQ(stick_offset(-4000), 0);
    // 59 values past the zone are 59 * 240 / 28767 = 0.49 pixels; 60 are 0.50.
    EXPECT_EQ(stick_offset(4059), 0);
    EXPECT_EQ(stick_offset(4060), 1);
    EXPECT_EQ(stick_offset(-4060), -1);
}

TEST(GamepadMap, HalfwayAndTheOppositeDirection) {
    // 14384 past the zone: 14384 * 240 / 28767 = 120.004.
    EXPECT_EQ(stick_offset(18384), 120);
    EXPECT_EQ(stick_offset(-18384), -120);
    EXPECT_EQ(stick_position(-18384, 320, 640), 200);
}

TEST(GamepadMap, FaceButtonsAreTheMouseButtons) {
    PadLevels pad;
    EXPECT_EQ(pad_buttons(pad), 0);
    pad.a = true;
    EXPECT_EQ(pad_buttons(pad), 1);
    pad.a = false;
    pad.b = true;
    EXPECT_EQ(pad_buttons(pad), 2);
    pad.b = false;
    pad.x = true;
    EXPECT_EQ(pad_buttons(pad), 4);
    pad.a = true;
    pad.b = true;
    EXPECT_EQ(pad_buttons(pad), 7);
}

TEST(GamepadMap, BackIsNoMouseButtonButEngagesThePad) {
    PadLevels pad;
    EXPECT_FALSE(pad_engaged(pad));
    pad.back = true;
    EXPECT_EQ(pad_buttons(pad), 0);
    EXPECT_TRUE(pad_engaged(pad));
    PadLevels resting;
    resting.stick_x = 3000;
    resting.stick_y = -4000;
    EXPECT_FALSE(pad_engaged(resting));
}

TEST(GamepadMap, ThePadDrivesOnceMovedTheMouseOnceItMoves) {
    InputChoice choice;
    PadLevels rest;
    follow_inputs(choice, rest, 100, 100);
    EXPECT_FALSE(choice.pad_drives);
    PadLevels pushed;
    pushed.stick_x = 20000;
    follow_inputs(choice, pushed, 100, 100);
    EXPECT_TRUE(choice.pad_drives);
    // The stick let go: the pad still drives (the marker stops at the centre).
    follow_inputs(choice, rest, 100, 100);
    EXPECT_TRUE(choice.pad_drives);
    follow_inputs(choice, rest, 101, 100);
    EXPECT_FALSE(choice.pad_drives);
    // A pad held as it was does not take over again.
    follow_inputs(choice, rest, 101, 100);
    EXPECT_FALSE(choice.pad_drives);
    PadLevels pressed;
    pressed.a = true;
    follow_inputs(choice, pressed, 101, 100);
    EXPECT_TRUE(choice.pad_drives);
}

TEST(GamepadMap, AStickMovingWithinTheDeadZoneTakesNothingOver) {
    InputChoice choice;
    PadLevels drift;
    follow_inputs(choice, drift, 5, 5);
    drift.stick_x = 3500;
    follow_inputs(choice, drift, 5, 5);
    EXPECT_FALSE(choice.pad_drives);
}

}  // namespace
}  // namespace loopchase_test
