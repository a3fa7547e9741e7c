#include "refhost/RefHost.h"

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "refhost/BlockFeeder.h"
#include "refhost/CommandLine.h"
#include "refhost/EffectLibrary.h"
#include "refhost/HostSession.h"
#include "refhost/MessagePump.h"
#include "refhost/PinFormatter.h"
#include "refhost/Screenshot.h"
#include "refhost/SignalGenerator.h"
#include "refhost/StateFile.h"
#include "refhost/TimeLabel.h"
#include "refhost/WavReader.h"

namespace refhost {

namespace {

using Clock = std::chrono::steady_clock;

void WaitForFrames(MessagePump& pump, BlockFeeder& feeder, int64_t frame) {
  for (;;) {
    pump.Pump();
    if (feeder.WaitFor(frame, std::chrono::milliseconds(5))) return;
  }
}

// Longer than any refresh period an effect would choose, short enough that a window
// that has no timer at all still gets its picture.
constexpr std::chrono::milliseconds kRefreshWait{5000};

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

std::string Chunks(const StateFile& file) {
  const size_t n = file.chunks().size();
  return std::to_string(n) + (n == 1 ? " chunk (" : " chunks (") +
         std::to_string(file.payloadBytes()) + " bytes)";
}

std::string Describe(const WavReader& wav, const std::string& path) {
  char text[160];
  std::snprintf(text, sizeof text, " (%d-bit %s, %s, %ld Hz, ", wav.bitsPerSample(),
                wav.isFloat() ? "floating point" : "PCM", wav.channels() == 2 ? "stereo" : "mono",
                static_cast<long>(wav.sampleRate()));
  return "\"" + path + "\"" + text + Seconds(static_cast<double>(wav.frames()) / wav.sampleRate()) +
         ")";
}

std::string Describe(const Options& o) {
  char text[160];
  switch (o.signal) {
    case SignalKind::kSine:
    case SignalKind::kClip:
      std::snprintf(text, sizeof text, "the %s signal (%.1f dBFS, %g Hz) at %d Hz",
                    SignalGenerator::Name(o.signal), o.levelDb, o.frequency, o.rate);
      break;
    default:
      std::snprintf(text, sizeof text, "the %s signal at %d Hz", SignalGenerator::Name(o.signal),
                    o.rate);
      break;
  }
  return text;
}

}  // namespace

std::string RefHost::ReportLine(const std::string& time, const std::string& peakName,
                                const std::string& peakText, const std::string& rmsName,
                                const std::string& rmsText) {
  return time + "  " + peakName + " " + peakText + "   " + rmsName + " " + rmsText;
}

// The audio to play: where it comes from, and how much of it.
struct RefHost::Programme {
  std::unique_ptr<AudioSource> source;
  std::string description;
  // The readings end at endFrames. The host plays whole blocks up to there while the
  // source has audio; only the end of a file makes up its last block with silence.
  int64_t endFrames = 0;
  int64_t feedFrames = 0;
};

// The screenshot asked for: of which window, when, and how it went.
struct RefHost::Capture {
  HWND window = nullptr;
  std::string path;   // empty: none asked for
  int64_t frame = 0;  // taken once the audio reaches it; past the end, at the end
  bool taken = false;
  bool failed = false;
};

int RefHost::Run(const std::vector<std::string>& args) {
  CommandLine commandLine;
  Options o;
  if (!commandLine.Parse(args, &o)) {
    err_ << "refhost: " << commandLine.error() << "\n(refhost --help lists the options)\n";
    return kExitBadOptions;
  }
  if (o.help) {
    out_ << CommandLine::HelpText();
    return kExitOk;
  }

  // The audio first: a missing file is reported before the library is touched.
  Programme programme;
  if (!OpenAudio(o, &programme)) return kExitAudioFile;
  // So is a state file that cannot be restored.
  StateFile loaded;
  if (!o.loadState.empty() && !loaded.Read(o.loadState)) {
    err_ << "refhost: state to load: " << loaded.error() << "\n";
    return kExitLoadState;
  }

  EffectLibrary library;
  if (!library.Open(o.dll)) {
    err_ << "refhost: " << library.error() << "\n";
    return kExitLibrary;
  }
  char name[13] = {};
  int32_t value = 0;
  int32_t pins[8] = {};
  library.defProps()(name, &value, pins);
  out_ << "Effect \"" << name << "\" (" << pins[0] << " inputs, " << pins[1] << " outputs) from "
       << o.dll << "\n";

  // GDI+ outlives the session, whose effect may still draw while it unloads.
  std::unique_ptr<GdiplusSession> gdiplus;
  if (!o.screenshot.empty()) {
    gdiplus = std::make_unique<GdiplusSession>();
    if (!gdiplus->ok()) {
      err_ << "refhost: GDI+ does not start: no screenshot can be taken\n";
      return kExitScreenshot;
    }
  }

  const int32_t range = o.range == 32 ? abi::kRange32 : abi::kRange16;
  HostSession session(library, HostConfig{o.block, programme.source->sampleRate(), range});
  if (!session.Load()) {
    err_ << "refhost: the LoadEffect of \"" << o.dll << "\" returned no effect\n";
    return kExitNoEffect;
  }
  const EffectInstance& effect = session.effect();
  effect.RegisterItems();
  // The window belongs to the main thread, which pumps its messages from here on.
  const HWND window = static_cast<HWND>(effect.GetWindow());
  if (window != nullptr) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  } else if (!o.screenshot.empty()) {
    err_ << "refhost: the effect has no window (GetWindow returned null), so there is nothing to "
            "take a screenshot of\n";
    session.Unload();
    return kExitNoWindow;
  }
  // As a host restores a session: the effect is complete, window and all, but not
  // started.
  if (!o.loadState.empty()) {
    session.SetChunks(loaded.chunks());
    session.LoadState();
    out_ << "Loaded " << Chunks(loaded) << " of saved state from " << o.loadState << "\n";
  }
  Capture capture;
  capture.window = window;
  capture.path = o.screenshot;
  capture.frame = o.screenshotAt < 0.0
                      ? programme.endFrames
                      : std::llround(o.screenshotAt * programme.source->sampleRate());

  out_ << "Playing " << programme.description << " as " << PinFormatter::Name(o.format)
       << " samples in the " << o.range << "-bit range, blocks of " << o.block << ", "
       << (o.realtime ? "in real time" : "as fast as possible") << "\n";
  out_.flush();

  MessagePump pump(window);
  effect.Start();
  BlockFeeder feeder(session, *programme.source, PinFormatter(o.format, range),
                     BlockFeeder::Settings{o.block, programme.feedFrames, o.realtime});
  feeder.Start();
  PrintReadings(o, programme, session, feeder, pump, &capture);
  feeder.Join();
  effect.Stop();
  // As a host saves a session: after playing, while the effect still exists.
  StateFile::Chunks saved;
  if (!o.saveState.empty()) {
    session.SaveState();
    saved = session.chunks();
  }
  session.Unload();

  const double rate = programme.source->sampleRate();
  out_ << "Fed " << feeder.blocksFed() << " blocks, "
       << Seconds(static_cast<double>(feeder.framesFed()) / rate) << " of audio\n";
  for (const std::string& error : session.protocolErrors()) {
    err_ << "refhost: protocol: " << error << "\n";
  }
  bool saveFailed = false;
  if (!o.saveState.empty()) {
    StateFile file;
    if (file.Write(o.saveState, saved)) {
      out_ << "Saved " << Chunks(file) << " of state to " << o.saveState << "\n";
    } else {
      err_ << "refhost: state to save: " << file.error() << "\n";
      saveFailed = true;
    }
  }
  if (feeder.mismatchedBlocks() != 0) {
    err_ << "refhost: the effect changed the audio in " << feeder.mismatchedBlocks() << " of "
         << feeder.blocksFed() << " blocks\n";
    return kExitAltered;
  }
  if (capture.failed) return kExitScreenshot;
  return saveFailed ? kExitSaveState : kExitOk;
}

bool RefHost::OpenAudio(const Options& o, Programme* programme) {
  if (o.wav.empty()) {
    programme->source = std::make_unique<SignalGenerator>(o.signal, o.rate, o.levelDb, o.frequency);
    programme->description = Describe(o);
    const double seconds = o.seconds > 0.0 ? o.seconds : Options::kDefaultSeconds;
    programme->endFrames = std::max<int64_t>(1, std::llround(seconds * o.rate));
  } else {
    auto wav = std::make_unique<WavReader>();
    if (!wav->Open(o.wav)) {
      err_ << "refhost: " << wav->error() << "\n";
      return false;
    }
    if (wav->frames() == 0) {
      err_ << "refhost: \"" << o.wav << "\": holds no samples\n";
      return false;
    }
    if (wav->truncated()) WarnTruncated(*wav, o.wav);
    programme->description = Describe(*wav, o.wav);
    programme->endFrames = wav->frames();
    if (o.seconds > 0.0) {
      const int64_t wanted = std::max<int64_t>(1, std::llround(o.seconds * wav->sampleRate()));
      programme->endFrames = std::min(programme->endFrames, wanted);
    }
    programme->source = std::move(wav);
  }
  programme->feedFrames = (programme->endFrames + o.block - 1) / o.block * o.block;
  const int64_t available = programme->source->remainingFrames();
  if (available >= 0) programme->feedFrames = std::min(programme->feedFrames, available);
  return true;
}

// A file cut short (a copy or a recording that did not finish) still plays, as far as it
// goes; the warning says how far that is.
void RefHost::WarnTruncated(const WavReader& wav, const std::string& path) {
  const double rate = wav.sampleRate();
  const int64_t claimedFrames = wav.dataBytesClaimed() / wav.frameBytes();
  err_ << "refhost: warning: \"" << path << "\" is shorter than its header says: the data chunk "
       << "promises " << wav.dataBytesClaimed() << " bytes (" << claimedFrames << " frames, "
       << Seconds(static_cast<double>(claimedFrames) / rate) << "), the file holds "
       << wav.dataBytesPresent() << " (" << wav.frames() << " frames, "
       << Seconds(static_cast<double>(wav.frames()) / rate) << "); " << claimedFrames - wav.frames()
       << " frames are missing, and what is there is played\n";
}

// One reading at every interval of audio time, and one at the end. In real time the
// readings follow the clock; otherwise the feeder stops at each reading's frame until
// it is taken, so that the readings do not depend on the machine's speed. The
// screenshot is one more such moment; at the end it comes after the last reading.
void RefHost::PrintReadings(const Options& o, const Programme& programme,
                            const HostSession& session, BlockFeeder& feeder, MessagePump& pump,
                            Capture* capture) {
  std::string peakName = session.ItemName(abi::kItemPeak);
  std::string rmsName = session.ItemName(abi::kItemRms);
  if (peakName.empty()) peakName = "Peak [dB]";
  if (rmsName.empty()) rmsName = "RMS [dB]";

  const double rate = programme.source->sampleRate();
  const double interval = o.intervalMs / 1000.0;
  const TimeLabel label(static_cast<double>(programme.endFrames) / rate);
  const auto start = Clock::now();
  const auto reach = [&](int64_t frame, bool last) {
    if (o.realtime) {
      const double t = static_cast<double>(frame) / rate;
      pump.RunUntil(start +
                    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
      if (last) WaitForFrames(pump, feeder, programme.feedFrames);
    } else {
      feeder.AllowUntil(frame);
      WaitForFrames(pump, feeder, frame);
    }
  };
  const bool wanted = !capture->path.empty();
  for (int64_t k = 1;; ++k) {
    double t = static_cast<double>(k) * interval;
    int64_t frame = std::llround(t * rate);
    const bool last = frame >= programme.endFrames;
    if (last) {
      frame = programme.endFrames;
      t = static_cast<double>(frame) / rate;
    }
    if (wanted && !capture->taken && capture->frame < programme.endFrames &&
        capture->frame <= frame) {
      reach(capture->frame, false);
      TakeScreenshot(o, pump, capture);
    }
    reach(frame, last);
    out_ << ReportLine(label.Format(t), peakName, session.effect().ItemText(abi::kItemPeak),
                       rmsName, session.effect().ItemText(abi::kItemRms))
         << "\n";
    out_.flush();
    // A file that is shorter than it claims ends the readings early.
    if (last || (feeder.finished() && feeder.framesFed() < frame)) break;
  }
  if (wanted && !capture->taken) TakeScreenshot(o, pump, capture);
}

void RefHost::TakeScreenshot(const Options& o, MessagePump& pump, Capture* capture) {
  capture->taken = true;
  // The window shows the levels as its own timer last refreshed them. As fast as
  // possible the audio of a whole picture's moment goes by between two ticks, and the
  // first tick may not have come at all: the feeder holds still here until the next
  // one has. In real time the audio plays on; only a window that has not refreshed at
  // all yet is waited for.
  if (!o.realtime || pump.refreshes() == 0) {
    if (!pump.WaitForRefresh(kRefreshWait)) {
      err_ << "refhost: warning: the window's timer did not tick within "
           << kRefreshWait.count() / 1000 << " s; the screenshot shows it as it is\n";
    }
  }
  // The picture shows the levels of this moment, not those of the window's last paint.
  RedrawWindow(capture->window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump.Pump();
  Screenshot shot;
  if (!shot.Save(capture->window, capture->path)) {
    err_ << "refhost: screenshot: " << shot.error() << "\n";
    capture->failed = true;
    return;
  }
  out_ << "Screenshot of the window (" << shot.width() << "x" << shot.height() << ") written to "
       << capture->path << "\n";
  out_.flush();
}

}  // namespace refhost
