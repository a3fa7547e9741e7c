/*
 * Drives one maximum marker by hand: SetStyle chooses its behaviour, Offer brings it a level and
 * Tick plays one timer period, so no real time passes. Each of the three answers with what the
 * caller's timer has to do: restart, stop or be left alone. The tests check that answer together
 * with max, fallActive and countdown, because a fall goes on only while the caller obeys it.
 */
#include "ui/meter/MaxHold.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using quelmar::MaxHold;

constexpr double kFloor16 = -90.30899869919436;
constexpr double kBottom = -48.0;

TEST(MaxHold, FallStyleHoldsForOneSecondThenFallsLinearlyToTheBottomAndDrops) {
  MaxHold hold(kFloor16);
  hold.SetStyle(quelmar::kMaxFall, kFloor16);
  ASSERT_EQ(hold.Offer(-6.0, true), MaxHold::Timer::kRestart);
  EXPECT_TRUE(hold.fallActive);

  // Ticks every 100 ms: 10 holding, 29 falling by a 29th of the distance each, one drop.
  const double step = (-6.0 - kBottom) / 29.0;
  // The distance is 42 dB, so a step is about 1.448 dB: tick 11 shows -7.448 and tick 39 reaches
  // -48. Tick 40 goes one below the floor and ends the timer.
  for (int tick = 1; tick <= 40; ++tick) {
    SCOPED_TRACE(tick);
    const MaxHold::Timer timer = hold.Tick(kBottom, kFloor16);
    if (tick <= 10) {
      EXPECT_DOUBLE_EQ(hold.max, -6.0);
    } else if (tick <= 39) {
      EXPECT_NEAR(hold.max, -6.0 - step * (tick - 10), 1e-9);
    }
    if (tick < 40) {
      EXPECT_EQ(timer, MaxHold::Timer::kRestart);
      EXPECT_TRUE(hold.fallActive);
    } else {
      EXPECT_EQ(timer, MaxHold::Timer::kLeave);
      EXPECT_FALSE(hold.fallActive);
      EXPECT_DOUBLE_EQ(hold.max, kFloor16 - 1.0);
      EXPECT_EQ(hold.countdown, MaxHold::kCycleTicks);
    }
    if (tick == 39) {
      EXPECT_DOUBLE_EQ(hold.max, kBottom);  // the bottom at 3.9 s
    }
  }
}

TEST(MaxHold, ARiseRestartsTheCycleAndOnlyMeasurementsRaise) {
  MaxHold hold(kFloor16);
  hold.SetStyle(quelmar::kMaxFall, kFloor16);
  hold.Offer(-20.0, true);
  // Ten ticks hold and five fall by 28/29 dB each, which leaves the maximum near -24.83.
  for (int i = 0; i < 15; ++i) hold.Tick(kBottom, kFloor16);
  ASSERT_LT(hold.max, -20.0);

  // A fall tick's own drawing never raises the maximum.
  EXPECT_EQ(hold.Offer(0.0, false), MaxHold::Timer::kLeave);
  EXPECT_LT(hold.max, -20.0);

  // A measurement at the falling maximum restarts the hold.
  const double falling = hold.max;
  // Equality counts as a rise here; a level just under the maximum would not restart the cycle.
  EXPECT_EQ(hold.Offer(falling, true), MaxHold::Timer::kRestart);
  EXPECT_EQ(hold.countdown, MaxHold::kCycleTicks);
  hold.Tick(kBottom, kFloor16);
  EXPECT_DOUBLE_EQ(hold.max, falling);
}

TEST(MaxHold, HoldOnlyRisesAndOffHoldsNothing) {
  MaxHold hold(kFloor16);
  EXPECT_EQ(hold.Offer(-3.0, true), MaxHold::Timer::kLeave);
  EXPECT_DOUBLE_EQ(hold.max, kFloor16);  // Off

  hold.SetStyle(quelmar::kMaxHold, kFloor16);
  EXPECT_EQ(hold.Offer(-10.0, true), MaxHold::Timer::kLeave);
  EXPECT_EQ(hold.Offer(-20.0, true), MaxHold::Timer::kLeave);
  EXPECT_DOUBLE_EQ(hold.max, -10.0);
  EXPECT_FALSE(hold.fallActive);
  // NaN compares false with every number, so it must not replace the maximum.
  EXPECT_EQ(hold.Offer(std::nan(""), true), MaxHold::Timer::kLeave);
  EXPECT_DOUBLE_EQ(hold.max, -10.0);
}

TEST(MaxHold, ChangingStyleStopsARunningFallAndRestartsAtTheFloor) {
  MaxHold hold(kFloor16);
  hold.SetStyle(quelmar::kMaxFall, kFloor16);
  hold.Offer(-6.0, true);
  hold.Tick(kBottom, kFloor16);
  const int32_t countdown = hold.countdown;
  EXPECT_EQ(hold.SetStyle(quelmar::kMaxHold, kFloor16), MaxHold::Timer::kStop);
  EXPECT_FALSE(hold.fallActive);
  EXPECT_DOUBLE_EQ(hold.max, kFloor16);
  EXPECT_EQ(hold.countdown, countdown);  // the countdown is left as it was
  // Hold runs no timer, so there is none to stop.
  EXPECT_EQ(hold.SetStyle(quelmar::kMaxFall, kFloor16), MaxHold::Timer::kLeave);
}

TEST(MaxHold, ABottomBelowTheFloorKeepsTheDroppedMarkerOnTheBar) {
  MaxHold hold(kFloor16);
  hold.SetStyle(quelmar::kMaxFall, kFloor16);
  hold.Offer(-6.0, true);
  // Each step is 114/29 dB, so the 39th tick lands on -120 and the 40th moves the marker up, to
  // about -91.3.
  for (int i = 0; i < 39; ++i) hold.Tick(-120.0, kFloor16);
  EXPECT_DOUBLE_EQ(hold.max, -120.0);
  hold.Tick(-120.0, kFloor16);
  EXPECT_DOUBLE_EQ(hold.max, kFloor16 - 1.0);  // above -120: still within the bar
}

}  // namespace
