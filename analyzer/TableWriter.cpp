/*
 * Prints one file's report as text: three heading lines, then a row for each of L and R, also when
 * the file is mono. A report that is not ok prints nothing. Levels and times are turned into text
 * by TextFormat.
 */
#include "analyzer/TableWriter.h"

#include <algorithm>
#include <string>

#include "analyzer/TextFormat.h"

namespace analyzer {

namespace {

constexpr size_t kTimesShown = 3;

}  // namespace

void TableWriter::Write(std::FILE* out, const FileReport& r) {
  if (!r.ok()) return;
  const MeterSettings& s = r.settings;
  std::fprintf(out, "%s\n", r.path.c_str());
  std::fprintf(out, "  %s, %d Hz, %s, %s\n", r.format.c_str(), static_cast<int>(r.sampleRate),
               r.channels == 1 ? "mono (measured as L and R)" : "stereo",
               TextFormat::Time(r.durationSeconds).c_str());
  std::fprintf(
      out, "  window %d samples (%s s); clip: %d samples at or above %.0f of the %d-bit range\n",
      static_cast<int>(s.windowSamples), TextFormat::Exact(s.windowSeconds).c_str(),
      static_cast<int>(s.clipRun), s.rangeLargest, s.range);
  // The column widths here match those of the row format below; change both together.
  std::fprintf(out, "  %-3s %10s %10s %12s %12s %8s  %s\n", "ch", "peak max", "RMS max",
               "RMS overall", "sample peak", "clips", "first clips");
  static const char* const kNames[2] = {"L", "R"};
  for (int c = 0; c < 2; ++c) {
    const ChannelReport& ch = r.channel[c];
    // The first few keep the line readable; the JSON has more.
    std::string times;
    const size_t shown = std::min<size_t>(ch.clipTimes.size(), kTimesShown);
    for (size_t i = 0; i < shown; ++i)
      times += (i == 0 ? "" : " ") + TextFormat::Time(ch.clipTimes[i]);
    // clips counts them all, while clipTimes may hold fewer: 5 clips show three times and then the
    // dots.
    if (ch.clips > static_cast<int64_t>(shown)) times += " ...";
    // A level that is NaN, such as the peak maximum when no window was completed, appears as "-"
    // in its column.
    std::fprintf(out, "  %-3s %10s %10s %12s %12s %8lld  %s\n", kNames[c],
                 TextFormat::Fixed(ch.peakMaxDb, 2).c_str(),
                 TextFormat::Fixed(ch.rmsMaxDb, 2).c_str(),
                 TextFormat::Fixed(ch.rmsOverallDb, 2).c_str(),
                 TextFormat::Fixed(ch.samplePeakDb, 2).c_str(), static_cast<long long>(ch.clips),
                 times.c_str());
  }
}

}  // namespace analyzer
