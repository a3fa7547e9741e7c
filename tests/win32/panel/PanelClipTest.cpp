// Recordings that really clip, in the formats hosts hand them over, show their clips in
// the panel's clip readouts: either polarity, at the largest value the format carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "panel/PanelFixture.h"

namespace {

using quelmar_test::PanelTest;
using quelmar_test::TextOf;

// One clipped stretch: runs of five samples at the format's top, silence, its bottom,
// silence: two clips (of the default run length 3) every 20 samples.
struct ClipCase {
  const char* name;
  uint32_t format;
  size_t width;
  double top;
  double bottom;
  double silence;
};

void Write(const ClipCase& c, double value, unsigned char* at) {
  switch (c.format) {
    case quelmar::kFormatFloat64:
      std::memcpy(at, &value, 8);
      break;
    case quelmar::kFormatFloat32: {
      const float v = static_cast<float>(value);
      std::memcpy(at, &v, 4);
      break;
    }
    case quelmar::kFormatInt32: {
      const int32_t v = static_cast<int32_t>(value);
      std::memcpy(at, &v, 4);
      break;
    }
    case quelmar::kFormatInt16: {
      const int16_t v = static_cast<int16_t>(value);
      std::memcpy(at, &v, 2);
      break;
    }
    default:
      *at = static_cast<unsigned char>(value);
      break;
  }
}

TEST_F(PanelTest, AClippedRecordingShowsItsClips) {
  const ClipCase cases[] = {
      {"16-bit at 32767 and -32768", quelmar::kFormatInt16, 2, 32767, -32768, 0},
      // A 24-bit recording handed over as floats on the 16-bit scale ends just below 32768.
      {"24-bit as 32-bit floats", quelmar::kFormatFloat32, 4, 8388607.0 / 256.0, -32768, 0},
      {"16-bit as 64-bit floats", quelmar::kFormatFloat64, 8, 32767, -32768, 0},
      {"32-bit integers", quelmar::kFormatInt32, 4, 2147483647.0, -2147483648.0, 0},
      {"8-bit at 255 and 0", quelmar::kFormatUInt8, 1, 255, 0, 128},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    effect = quelmar_test::MakeEffect();
    ASSERT_NE(effect, nullptr);
    panel = quelmar_test::PanelOf(*effect);
    effect->Start();
    std::vector<unsigned char> in(c.width * quelmar_test::kBlock);
    std::vector<unsigned char> out(in.size());
    for (int i = 0; i < quelmar_test::kBlock; ++i) {
      const int phase = i % 20;
      const double v = phase < 5 ? c.top : phase >= 10 && phase < 15 ? c.bottom : c.silence;
      Write(c, v, in.data() + c.width * static_cast<size_t>(i));
    }
    const quelmar::PinBuffer inputs[2] = {
        {in.data(), c.format, 0, quelmar_test::kBlock, quelmar_test::kBlock},
        {in.data(), c.format, 0, quelmar_test::kBlock, quelmar_test::kBlock}};
    const quelmar::PinBuffer outputs[2] = {
        {out.data(), c.format, 0, quelmar_test::kBlock, quelmar_test::kBlock},
        {out.data(), c.format, 0, quelmar_test::kBlock, quelmar_test::kBlock}};
    const quelmar::PinBuffer* ins[2] = {&inputs[0], &inputs[1]};
    const quelmar::PinBuffer* outs[2] = {&outputs[0], &outputs[1]};
    effect->Process(ins, outs);
    panel->RefreshMeters();
    // 1024 samples: 51 whole stretches of two clips, then four at the top make one more.
    EXPECT_EQ(TextOf(panel->clipReadout[0]), "103");
    EXPECT_EQ(TextOf(panel->clipReadout[1]), "103");
    effect->Stop();
  }
}

}  // namespace
