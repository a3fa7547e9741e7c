#include "ui/meter/BarPicture.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "tests/support/ParamName.h"

namespace {

using quelmar::BarPicture;
using quelmar::MaxHold;
using quelmar::MeterZone;

constexpr int32_t kY = 40;
constexpr int32_t kHeight = 300;
constexpr double kFloor = -90.30899869919436;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const MeterZone kZones[4] = {{0.0, 36, quelmar::kZoneRed},
                             {-6.0, 36, quelmar::kZoneYellow},
                             {-12.0, 228, quelmar::kZoneGreen},
                             {-48.0, 0, quelmar::kZoneGreen}};

MaxHold Hold(int32_t style, double max) {
  MaxHold hold(kFloor);
  hold.style = style;
  hold.max = max;
  return hold;
}

// One drawing's inputs, the zones aside.
struct Drawing {
  bool showRms = true;
  double rms = -300.0;
  MaxHold rmsHold = Hold(quelmar::kMaxOff, kFloor);
  bool showPeak = true;
  double peak = -300.0;
  MaxHold peakHold = Hold(quelmar::kMaxOff, kFloor);
  const MeterZone (*zones)[4] = &kZones;
};

BarPicture Of(const Drawing& d) {
  return BarPicture::Of(*d.zones, kY, kHeight, d.showRms, d.rms, d.rmsHold, d.showPeak, d.peak,
                        d.peakHold);
}

TEST(BarPicture, WalksWhatTheGeometryPutsOnTheRows) {
  Drawing d;
  d.rms = -6.0;
  d.rmsHold = Hold(quelmar::kMaxHold, -3.0);
  d.peak = 0.0;
  d.peakHold = Hold(quelmar::kMaxHold, 0.0);
  const BarPicture p = Of(d);
  // Zones 2 and 1 filled, each in its own colour.
  ASSERT_EQ(p.fill.count, 2);
  EXPECT_EQ(p.fill.rects[0].top, 112);
  EXPECT_EQ(p.fillColour[0], quelmar::kZoneGreen);
  EXPECT_EQ(p.fill.rects[1].top, 76);
  EXPECT_EQ(p.fillColour[1], quelmar::kZoneYellow);
  // The RMS maximum at -3 dB is in the red zone, half-way down it.
  EXPECT_TRUE(p.rmsMarker.shown);
  EXPECT_EQ(p.rmsMarker.row, 59);
  EXPECT_EQ(p.rmsMarker.colour, quelmar::kZoneRed);
  EXPECT_TRUE(p.peakLine.shown);
  EXPECT_EQ(p.peakLine.row, kY);
  EXPECT_TRUE(p.peakMarker.shown);
  EXPECT_EQ(p.peakMarker.row, kY);
}

TEST(BarPicture, HiddenPartsAndMaximaOffDrawNothing) {
  Drawing d;
  d.showRms = false;
  d.showPeak = false;
  d.rms = -6.0;
  d.peak = -6.0;
  d.rmsHold = Hold(quelmar::kMaxHold, -3.0);
  d.peakHold = Hold(quelmar::kMaxHold, -3.0);
  const BarPicture hidden = Of(d);
  EXPECT_EQ(hidden.fill.count, 0);
  EXPECT_FALSE(hidden.rmsMarker.shown);
  EXPECT_FALSE(hidden.peakLine.shown);
  EXPECT_FALSE(hidden.peakMarker.shown);

  d.showRms = true;
  d.showPeak = true;
  d.rmsHold.style = quelmar::kMaxOff;
  d.peakHold.style = quelmar::kMaxOff;
  const BarPicture off = Of(d);
  EXPECT_EQ(off.fill.count, 2);
  EXPECT_TRUE(off.peakLine.shown);
  EXPECT_FALSE(off.rmsMarker.shown);
  EXPECT_FALSE(off.peakMarker.shown);
}

// A maximum is drawn only while the level is at or below it: a level above it (which
// Offer would have raised it to) and NaN show none.
TEST(BarPicture, AMaximumShowsOnlyWhileTheLevelIsAtOrBelowIt) {
  const struct {
    double level;
    bool shown;
  } cases[] = {{-10.0, true}, {-3.0, true}, {-2.0, false}, {kNaN, false}};
  for (const auto& c : cases) {
    Drawing d;
    d.rms = c.level;
    d.rmsHold = Hold(quelmar::kMaxHold, -3.0);
    d.peak = c.level;
    d.peakHold = Hold(quelmar::kMaxHold, -3.0);
    const BarPicture p = Of(d);
    EXPECT_EQ(c.shown, p.rmsMarker.shown) << c.level;
    EXPECT_EQ(c.shown, p.peakMarker.shown) << c.level;
  }
}

struct ChangeCase {
  const char* name;
  void (*change)(Drawing&);
  bool same;  // whether the picture stays what it was
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

// The zone -20 dB fills in another colour, and with other heights.
const MeterZone kOtherColours[4] = {{0.0, 36, quelmar::kZoneRed},
                                    {-6.0, 36, quelmar::kZoneYellow},
                                    {-12.0, 228, quelmar::kZoneYellow},
                                    {-48.0, 0, quelmar::kZoneGreen}};
const MeterZone kOtherHeights[4] = {{0.0, 30, quelmar::kZoneRed},
                                    {-6.0, 30, quelmar::kZoneYellow},
                                    {-12.0, 240, quelmar::kZoneGreen},
                                    {-48.0, 0, quelmar::kZoneGreen}};

// Compared with the drawing of -20 dB RMS and -10 dB peak with both maxima held at -5 dB:
// a level that moves within its row leaves the pixels alone, anything that moves a row,
// shows or hides a part or changes a colour does not.
class BarPictureChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(BarPictureChange, EqualPicturesAreExactlyTheDrawingsOnTheSameRows) {
  Drawing before;
  before.rms = -20.0;
  before.rmsHold = Hold(quelmar::kMaxHold, -5.0);
  before.peak = -10.0;
  before.peakHold = Hold(quelmar::kMaxFall, -5.0);
  Drawing after = before;
  GetParam().change(after);
  EXPECT_EQ(Of(before) == Of(after), GetParam().same);
  EXPECT_EQ(Of(before) != Of(after), !GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BarPictureChange,
    testing::Values(
        ChangeCase{"nothing", [](Drawing&) {}, true},
        // A hundredth of a dB is less than a row here, a fifth more than one.
        ChangeCase{"rms_within_its_row", [](Drawing& d) { d.rms = -20.01; }, true},
        ChangeCase{"peak_within_its_row", [](Drawing& d) { d.peak = -10.01; }, true},
        ChangeCase{"rms_a_row_down", [](Drawing& d) { d.rms = -20.2; }, false},
        ChangeCase{"peak_a_row_down", [](Drawing& d) { d.peak = -10.2; }, false},
        ChangeCase{"rms_max_a_row_down", [](Drawing& d) { d.rmsHold.max = -5.2; }, false},
        ChangeCase{"peak_max_a_row_down", [](Drawing& d) { d.peakHold.max = -5.2; }, false},
        ChangeCase{"rms_max_within_its_row", [](Drawing& d) { d.rmsHold.max = -5.01; }, true},
        // The style only matters as on or off: Hold and Fall draw a maximum alike.
        ChangeCase{"peak_hold_instead_of_fall",
                   [](Drawing& d) { d.peakHold.style = quelmar::kMaxHold; }, true},
        ChangeCase{"rms_max_off", [](Drawing& d) { d.rmsHold.style = quelmar::kMaxOff; }, false},
        ChangeCase{"peak_max_off", [](Drawing& d) { d.peakHold.style = quelmar::kMaxOff; }, false},
        ChangeCase{"rms_hidden", [](Drawing& d) { d.showRms = false; }, false},
        ChangeCase{"peak_hidden", [](Drawing& d) { d.showPeak = false; }, false},
        ChangeCase{"rms_above_its_max", [](Drawing& d) { d.rms = -4.0; }, false},
        ChangeCase{"zone_colour", [](Drawing& d) { d.zones = &kOtherColours; }, false},
        ChangeCase{"zone_heights", [](Drawing& d) { d.zones = &kOtherHeights; }, false}),
    quelmar_test::ParamName());

}  // namespace
