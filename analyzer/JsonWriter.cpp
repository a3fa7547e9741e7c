/*
 * Writes one JSON document straight to the stream, piece by piece, so no report has to be kept.
 * The calls must be Begin, then Add for each file, then End, or the brackets do not match. The
 * flag first_ is shared by Add and End to place separators and the closing line.
 */
#include "analyzer/JsonWriter.h"

#include <string>

#include "analyzer/TextFormat.h"

namespace analyzer {

namespace {

std::string Quoted(const std::string& text) {
  std::string q = "\"";
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and fall
  // into the control character case. Such bytes are copied as they are, so UTF-8 passes through
  // unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      q += esc;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

}  // namespace

void JsonWriter::Begin() { std::fputs("{\"files\": [", out_); }

void JsonWriter::Add(const FileReport& r) {
  // The comma goes before every object but the first, so none is left hanging after the last.
  std::fputs(first_ ? "\n  " : ",\n  ", out_);
  first_ = false;
  std::fprintf(out_, "{\"file\": %s", Quoted(r.path).c_str());
  // A file with an error gets only its path and the message; its object is closed here, and
  // readers must not expect the other keys.
  if (!r.ok()) {
    std::fprintf(out_, ", \"error\": %s}", Quoted(r.error).c_str());
    return;
  }
  const MeterSettings& s = r.settings;
  std::fprintf(out_, ", \"duration_s\": %s, \"rate\": %d, \"channels\": [",
               TextFormat::Exact(r.durationSeconds).c_str(), static_cast<int>(r.sampleRate));
  static const char* const kNames[2] = {"L", "R"};
  for (int c = 0; c < 2; ++c) {
    const ChannelReport& ch = r.channel[c];
    std::string times;
    // Without clips the string stays empty and the key holds an empty array.
    for (double t : ch.clipTimes) times += (times.empty() ? "" : ", ") + TextFormat::Exact(t);
    std::fprintf(out_,
                 "%s\n    {\"name\": \"%s\", \"peak_max_db\": %s, \"rms_max_db\": %s, "
                 "\"rms_overall_db\": %s, \"sample_peak_db\": %s, \"clips\": %lld, "
                 "\"clip_times_s\": [%s]}",
                 c == 0 ? "" : ",", kNames[c], TextFormat::Exact(ch.peakMaxDb).c_str(),
                 TextFormat::Exact(ch.rmsMaxDb).c_str(), TextFormat::Exact(ch.rmsOverallDb).c_str(),
                 TextFormat::Exact(ch.samplePeakDb).c_str(), static_cast<long long>(ch.clips),
                 times.c_str());
  }
  std::fprintf(out_,
               "], \"frames\": %lld, \"file_channels\": %d, \"format\": %s, \"window_s\": %s, "
               "\"window_samples\": %d, \"peak_rise\": %s, \"peak_fall\": %s, \"rms_rise\": %s, "
               "\"rms_fall\": %s, \"clip_run\": %d, \"range\": %d, \"clip_level\": %s}",
               static_cast<long long>(r.frames), r.channels, Quoted(r.format).c_str(),
               TextFormat::Exact(s.windowSeconds).c_str(), static_cast<int>(s.windowSamples),
               TextFormat::Exact(s.peakRise).c_str(), TextFormat::Exact(s.peakFall).c_str(),
               TextFormat::Exact(s.rmsRise).c_str(), TextFormat::Exact(s.rmsFall).c_str(),
               static_cast<int>(s.clipRun), s.range, TextFormat::Exact(s.rangeLargest).c_str());
}

// With no file added, this closes the array on the same line, giving {"files": []}.
void JsonWriter::End() { std::fputs(first_ ? "]}\n" : "\n]}\n", out_); }

}  // namespace analyzer
