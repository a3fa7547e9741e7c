#pragma once
// The reference host program: parses its options, loads the effect, may restore a saved
// session into it, plays the audio through it on a processing thread and prints the
// level items from the main thread, which also runs the effect's window and may take a
// picture of it; it may save the session at the end.
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

namespace refhost {

class BlockFeeder;
class HostSession;
class MessagePump;
class WavReader;
struct Options;

class RefHost {
 public:
  RefHost(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  // args are the arguments after the program name; the result is the exit code.
  int Run(const std::vector<std::string>& args);

  // One reading: "  1.00 s  Peak [dB] L: -6.0  R: -6.0   RMS [dB] L: -9.0  R: -9.0",
  // time as TimeLabel writes it.
  static std::string ReportLine(const std::string& time, const std::string& peakName,
                                const std::string& peakText, const std::string& rmsName,
                                const std::string& rmsText);

 private:
  struct Programme;
  struct Capture;
  bool OpenAudio(const Options& o, Programme* programme);
  void WarnTruncated(const WavReader& wav, const std::string& path);
  void PrintReadings(const Options& o, const Programme& programme, const HostSession& session,
                     BlockFeeder& feeder, MessagePump& pump, Capture* capture);
  void TakeScreenshot(const Options& o, MessagePump& pump, Capture* capture);

  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace refhost
