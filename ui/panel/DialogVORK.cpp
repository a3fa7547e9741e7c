#include "ui/panel/DialogVORK.h"

#include <cmath>
#include <cstring>
#include <new>

#include "host/ItemText.h"
#include "host/PlugIn.h"
#include "settings/SettingLimits.h"
#include "ui/meter/BarGeometry.h"
#include "ui/panel/PanelLinkImpl.h"
#include "ui/toolkit/NumberText.h"
#include "ui/toolkit/OwnModule.h"

namespace quelmar {

namespace {

constexpr COLORREF kBackColour = RGB(40, 40, 40);
constexpr DWORD kComboStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBS_DROPDOWNLIST;

constexpr const char* kTypeItems[] = {"Custom", "K-20/RMS", "K-14/RMS", "K-12/RMS"};
constexpr const char* kViewItems[] = {"Peak", "RMS", "Peak and RMS"};
constexpr const char* kStyleItems[] = {"OFF", "Hold", "Fall"};
constexpr int kTypeCount = DisplaySettings::kMeterTypes;
constexpr int kViewCount = DisplaySettings::kViews;
constexpr int kStyleCount = DisplaySettings::kMaxStyles;
static_assert(sizeof kTypeItems / sizeof *kTypeItems == kTypeCount, "a type per item");
static_assert(sizeof kViewItems / sizeof *kViewItems == kViewCount, "a view per item");
static_assert(sizeof kStyleItems / sizeof *kStyleItems == kStyleCount, "a style per item");

constexpr uint32_t kZoneColours[3] = {kZoneRed, kZoneYellow, kZoneGreen};

// The K scales: fixed zones on a 300-row bar, a range from 24 dB below the reference up
// to full scale, and the reference shown as 0.
struct KScale {
  double levels[kZoneLevelCount];
  int32_t heights[3];
  double offset;
};
constexpr KScale kKScales[3] = {
    {{20.0, 4.0, 0.0, -24.0}, {109, 27, 164}, 20.0},
    {{14.0, 4.0, 0.0, -24.0}, {79, 32, 189}, 14.0},
    {{12.0, 4.0, 0.0, -24.0}, {67, 33, 200}, 12.0},
};

template <typename Control>
void Place(ControlSlot<Control>& slot, int32_t x, int32_t y, int32_t width, int32_t height) {
  slot.x = x;
  slot.y = y;
  slot.width = width;
  slot.height = height;
}

void DestroyCombo(ComboSlot& slot) {
  if (slot.control != nullptr) DestroyWindow(slot.control);
  slot.control = nullptr;
}

void DestroyEdit(EditSlot& slot) {
  NumberEdit::Destroy(slot.control);
  slot.control = nullptr;
}

void DestroyText(TextSlot& slot) {
  delete slot.control;
  slot.control = nullptr;
}

}  // namespace

void SelectComboItem(HWND combo, int count, int32_t value) {
  if (combo == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const LRESULT data = SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    if (data == static_cast<LRESULT>(value)) {
      SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
}

DialogVORK::DialogVORK(PlugIn* owner, HWND parent, int left, int top, int right, int bottom)
    : BaseWnd(kBackColour, parent, left, top, right, bottom) {
  // Each panel holds its own GDI+ session, so that one effect's teardown never ends
  // another's drawing. The status is not examined: without GDI+ nothing is drawn.
  Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

  effect = owner;
  controlFont = CreateFontA(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, "Palatino");
  SetLayout();

  CreateCombo(typeCombo, kTypeItems, kTypeCount, settings_.meterType);
  CreateCombo(viewCombo, kViewItems, kViewCount, settings_.view);
  CreateCombo(maxPeakCombo, kStyleItems, kStyleCount, settings_.maxStylePeak);
  CreateCombo(maxRmsCombo, kStyleItems, kStyleCount, settings_.maxStyleRms);

  for (int i = 0; i < kZoneLevelCount; ++i) {
    CreateEdit(levelEdits_[i], "%.1f", settings_.levels[i]);
  }
  const bool hasEffect = effect != nullptr;
  CreateEdit(winLengthEdit_, "%.3f", hasEffect ? effect->windowLength() : 0.0);
  CreateEdit(peakRiseEdit_, "%.2f", hasEffect ? effect->peakRise() : 0.0);
  CreateEdit(peakFallEdit_, "%.2f", hasEffect ? effect->peakFall() : 0.0);
  CreateEdit(rmsRiseEdit_, "%.2f", hasEffect ? effect->rmsRise() : 0.0);
  CreateEdit(rmsFallEdit_, "%.2f", hasEffect ? effect->rmsFall() : 0.0);
  CreateEdit(clipCountEdit_, "%.0f", hasEffect ? effect->clipMaxCount() : 0.0);

  CreateText(typeLabel, "Type", TextKind::kCaption);
  CreateText(viewLabel, "View", TextKind::kCaption);
  CreateText(maxStyleLabel, "Max Style", TextKind::kCaption);
  CreateText(maxLevelLabel, "Max Level", TextKind::kCaption);
  CreateText(alarmLevelLabel, "Alarm Level", TextKind::kCaption);
  CreateText(warningLevelLabel, "Warning Level", TextKind::kCaption);
  CreateText(minLevelLabel, "Min Level", TextKind::kCaption);
  CreateText(winLengthLabel, "Win Length [s]", TextKind::kCaption);
  CreateText(riseLabel, "Rise", TextKind::kCaption);
  CreateText(fallLabel, "Fall", TextKind::kCaption);
  CreateText(levelLabel, "Level", TextKind::kCentred);
  CreateText(peakHeader, "Peak", TextKind::kCentred);
  CreateText(rmsHeader, "RMS", TextKind::kCentred);
  CreateText(clipCountLabel, "Clip Max Count", TextKind::kCaption);
  CreateText(peakRowLabel, "Peak", TextKind::kCentred);
  CreateText(rmsRowLabel, "RMS", TextKind::kCentred);
  CreateText(clipRowLabel, "Clip", TextKind::kCentred);
  for (int c = 0; c < 2; ++c) {
    CreateText(peakReadout[c], "0.0", TextKind::kCentred);
    CreateText(rmsReadout[c], "0.0", TextKind::kCentred);
    CreateText(clipReadout[c], "0", TextKind::kCentred);
  }

  RECT client = {};
  GetClientRect(hwnd(), &client);
  // The bars and the scale copy the back buffer as their clean background: it holds
  // nothing but the panel's colour yet, the controls being windows of their own.
  for (int c = 0; c < 2; ++c) {
    bars_[c] = MeterBar::Create(c, hwnd(), memDc(), client, barPos[c].x, barPos[c].y,
                                barSize[c].width, barSize[c].height);
  }
  scale = DbScale::Create(scaleRight, hwnd(), memDc(), client, scaleLeft, scaleLabelX, scaleTop,
                          scaleBottom, settings_.levels[kMaxLevel], settings_.levels[kMinLevel]);

  // The values equal the stored ones, so nothing changes: the bars keep the zones of
  // their creation until a type or a level is applied.
  ApplyPeakMaxStyle(settings_.maxStylePeak, false);
  ApplyRmsMaxStyle(settings_.maxStyleRms, false);
  ApplyMeterType(settings_.meterType, false);
}

DialogVORK::~DialogVORK() {
  if (controlFont != nullptr) DeleteObject(controlFont);
  controlFont = nullptr;
  // Destroy kills the bars' running fall timers.
  for (MeterBar*& bar : bars_) {
    MeterBar::Destroy(bar);
    bar = nullptr;
  }
  DbScale::Destroy(scale);
  scale = nullptr;

  DestroyCombo(typeCombo);
  DestroyCombo(viewCombo);
  DestroyCombo(maxPeakCombo);
  DestroyCombo(maxRmsCombo);

  for (EditSlot& edit : levelEdits_) DestroyEdit(edit);
  DestroyEdit(winLengthEdit_);
  DestroyEdit(peakRiseEdit_);
  DestroyEdit(peakFallEdit_);
  DestroyEdit(rmsRiseEdit_);
  DestroyEdit(rmsFallEdit_);
  DestroyEdit(clipCountEdit_);

  DestroyText(typeLabel);
  DestroyText(viewLabel);
  DestroyText(maxStyleLabel);
  DestroyText(maxLevelLabel);
  DestroyText(alarmLevelLabel);
  DestroyText(warningLevelLabel);
  DestroyText(minLevelLabel);
  DestroyText(peakRowLabel);
  DestroyText(rmsRowLabel);
  DestroyText(winLengthLabel);
  DestroyText(riseLabel);
  DestroyText(fallLabel);
  DestroyText(clipRowLabel);
  DestroyText(clipCountLabel);
  DestroyText(levelLabel);
  DestroyText(peakHeader);
  DestroyText(rmsHeader);
  for (int c = 0; c < 2; ++c) {
    DestroyText(peakReadout[c]);
    DestroyText(rmsReadout[c]);
    DestroyText(clipReadout[c]);
  }

  // Every GDI+ object of the panel is gone by now.
  Gdiplus::GdiplusShutdown(gdiplusToken);
  gdiplusToken = 0;
  // The BaseWnd and Window parts follow: brush, back buffer, window, class.
}

void DialogVORK::SetLayout() {
  barPos[0] = {15, 40};
  barPos[1] = {90, 40};
  barSize[0] = {15, 300};
  barSize[1] = {15, 300};
  scaleLeft = 32;
  scaleRight = 85;
  scaleLabelX = 60;
  scaleTop = 40;
  scaleBottom = 340;

  Place(clipReadout[0], 2, 15, 40, 14);
  Place(clipRowLabel, 42, 15, 36, 14);
  Place(clipReadout[1], 77, 15, 40, 14);
  // The peak and RMS row labels read "Max.Peak" and "Max.RMS" while they show the held
  // maxima: they take the room the readouts beside them leave beyond their widest
  // number ("-186.6"), still centred under the scale's labels.
  Place(peakReadout[0], 0, 350, 34, 14);
  Place(peakRowLabel, 34, 350, 52, 14);
  Place(peakReadout[1], 86, 350, 34, 14);
  Place(rmsReadout[0], 0, 370, 34, 14);
  Place(rmsRowLabel, 34, 370, 52, 14);
  Place(rmsReadout[1], 86, 370, 34, 14);
  Place(typeLabel, 125, 18, 56, 14);
  Place(typeCombo, 186, 15, 107, 100);
  Place(viewLabel, 125, 45, 56, 14);
  // Widened to the left, into the gap after its caption, so that "Peak and RMS" ends
  // before the drop-down button; the right edge stays on the column's.
  Place(viewCombo, 182, 42, 111, 80);
  Place(winLengthLabel, 115, 72, 117, 14);
  Place(winLengthEdit_, 237, 69, 56, 20);
  Place(clipCountLabel, 115, 97, 117, 14);
  Place(clipCountEdit_, 237, 94, 56, 20);
  // A heading over the four zone level edits, which it is dimmed with.
  Place(levelLabel, 237, 117, 56, 14);
  Place(maxLevelLabel, 115, 137, 117, 14);
  Place(levelEdits_[kMaxLevel], 237, 134, 56, 20);
  Place(alarmLevelLabel, 115, 162, 117, 14);
  Place(levelEdits_[kAlarmLevel], 237, 159, 56, 20);
  Place(warningLevelLabel, 115, 187, 117, 14);
  Place(levelEdits_[kWarningLevel], 237, 184, 56, 20);
  Place(minLevelLabel, 115, 212, 117, 14);
  Place(levelEdits_[kMinLevel], 237, 209, 56, 20);
  Place(peakHeader, 176, 248, 56, 14);
  Place(rmsHeader, 237, 248, 56, 14);
  Place(maxStyleLabel, 115, 271, 56, 14);
  Place(maxPeakCombo, 176, 268, 56, 80);
  Place(maxRmsCombo, 237, 268, 56, 80);
  Place(riseLabel, 115, 298, 56, 14);
  Place(peakRiseEdit_, 176, 295, 56, 20);
  Place(rmsRiseEdit_, 237, 295, 56, 20);
  Place(fallLabel, 115, 323, 56, 14);
  Place(peakFallEdit_, 176, 320, 56, 20);
  Place(rmsFallEdit_, 237, 320, 56, 20);
}

void DialogVORK::CreateCombo(ComboSlot& slot, const char* const* items, int count,
                             int32_t setting) {
  // No control identifier: the panel tells its controls apart by their handles.
  slot.control = CreateWindowExA(0, "COMBOBOX", nullptr, kComboStyle, slot.x, slot.y, slot.width,
                                 slot.height, hwnd(), nullptr, OwnModule(), this);
  if (slot.control == nullptr) return;
  SendMessageA(slot.control, WM_SETFONT, reinterpret_cast<WPARAM>(controlFont), TRUE);
  for (int i = 0; i < count; ++i) {
    SendMessageA(slot.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
    SendMessageA(slot.control, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(i));
  }
  SendMessageA(slot.control, CB_SETCURSEL, 0, 0);
  SelectComboItem(slot.control, count, setting);
}

void DialogVORK::CreateEdit(EditSlot& slot, const char* format, double value) {
  slot.control =
      NumberEdit::Create(format, hwnd(), slot.x, slot.y, slot.width, slot.height, controlFont);
  if (slot.control != nullptr) slot.control->SetValue(value);
}

void DialogVORK::CreateText(TextSlot& slot, const char* text, TextKind kind) {
  const bool caption = kind == TextKind::kCaption;
  const int textX = caption ? slot.width : slot.width / 2;
  slot.control = new (std::nothrow) TextLineWndGDIP(
      hwnd(), textX, slot.x, slot.y, slot.x + slot.width, slot.y + slot.height, backArgb, text,
      caption ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentCenter, textArgb);
  if (slot.control == nullptr) return;
  slot.control->textRenderingHint = Gdiplus::TextRenderingHintAntiAlias;
  slot.control->Draw(Repaint::kNow);
}

// The back buffer starts clean and the scale is drawn again; the bars follow at the next
// refresh.
void DialogVORK::OnSize(UINT, UINT, WPARAM) {
  RECT client;
  GetClientRect(hwnd(), &client);
  FillRect(memDc(), &client, backBrush());
  for (MeterBar* bar : bars_) {
    if (bar != nullptr) bar->ForgetDrawing();
  }
  if (scale != nullptr) scale->Draw();
}

void DialogVORK::OnShowWindow(WPARAM shown) {
  if (shown != 0) OnSize(0, 0, 0);
}

void DialogVORK::OnTimer(WPARAM id, LPARAM) {
  switch (id) {
    case kRefreshTimerId:
      // A tick already queued when processing stopped.
      if (effect == nullptr || !effect->refreshTimerOn()) return;
      if (collapsed == 0) RefreshMeters();
      // Setting the running timer again replaces it: the next tick comes a full period
      // after this refresh, and a tick that fell due during a slow one goes with the old
      // timer, so ticks cannot pile up behind it.
      SetTimer(hwnd(), kRefreshTimerId, kRefreshMs, nullptr);
      return;
    case MeterBar::RmsFallTimerId(0):
    case MeterBar::RmsFallTimerId(1): {
      // A tick queued before its timer was killed (a new style, the bar's teardown)
      // finds the fall over and is dropped.
      MeterBar* bar = bars_[id - MeterBar::RmsFallTimerId(0)];
      if (bar != nullptr && bar->rmsFallActive()) bar->OnRmsFallTimer();
      return;
    }
    case MeterBar::PeakFallTimerId(0):
    case MeterBar::PeakFallTimerId(1): {
      MeterBar* bar = bars_[id - MeterBar::PeakFallTimerId(0)];
      if (bar != nullptr && bar->peakFallActive()) bar->OnPeakFallTimer();
      return;
    }
    default:
      return;
  }
}

void DialogVORK::SetReadout(TextSlot& slot, double value) {
  if (slot.control == nullptr) return;
  // The floor is compared with the display value, offset included.
  const double floor = bars_[0] != nullptr ? bars_[0]->floorLevel : 0.0;
  char text[32];
  if (value >= floor) {
    // A level a hair below 0 (a K scale's reference) would read "-0.0".
    FormatText(text, sizeof text, "%.1f", LevelForOneDecimal(value));
  } else {
    FormatText(text, sizeof text, "---");
  }
  SetReadoutText(slot, text);
}

void DialogVORK::SetReadoutText(TextSlot& slot, const char* text) {
  if (slot.control == nullptr || std::strcmp(slot.control->text(), text) == 0) return;
  slot.control->SetText(Repaint::kLater, "%s", text);
  changed_.Add(RECT{slot.x, slot.y, slot.x + slot.width, slot.y + slot.height},
               slot.control->memDc(), 0, 0);
}

void DialogVORK::SetLevelReadouts(int channel, double peakLevel, double rmsLevel) {
  // The held maxima are stored in display units already.
  const MeterBar* bar = bars_[channel];
  const bool peakMax = showMaxPeak != 0 && bar != nullptr;
  const bool rmsMax = showMaxRms != 0 && bar != nullptr;
  SetReadout(peakReadout[channel], peakMax ? bar->peakMax() : peakLevel);
  SetReadout(rmsReadout[channel], rmsMax ? bar->rmsMax() : rmsLevel);
}

void DialogVORK::RefreshMeters() {
  if (effect == nullptr) return;
  const LevelRecord& levels = effect->levels();
  // Each level is read once, so that a bar and its readout show the same block.
  double peak[2];
  double rms[2];
  for (int c = 0; c < 2; ++c) {
    peak[c] = levels.GetPeakDb(c) + displayOffset;
    rms[c] = levels.GetRmsDb(c) + displayOffset;
    MeterBar* bar = bars_[c];
    if (bar != nullptr &&
        bar->Draw(MeterBar::Source::kMeasurement, rms[c], peak[c], Repaint::kLater)) {
      const RECT area = bar->area();
      changed_.Add(area, memDc(), area.left, area.top);
    }
  }
  for (int c = 0; c < 2; ++c) {
    SetLevelReadouts(c, peak[c], rms[c]);
    char count[16];
    FormatText(count, sizeof count, "%d", static_cast<int>(levels.GetClipCount(c)));
    SetReadoutText(clipReadout[c], count);
  }
  changed_.Paint(hwnd());
}

void DialogVORK::ResetClipCounts() {
  if (effect == nullptr) return;
  effect->levels().ResetClipCounts();
  // While processing the next tick shows the zeros.
  if (!effect->running()) RefreshMeters();
}

void DialogVORK::PrepareBars(double floorLevel) {
  for (MeterBar* bar : bars_) {
    if (bar != nullptr) bar->PrepareForStart(floorLevel);
  }
}

void DialogVORK::SetBarsLive(bool live) {
  for (MeterBar* bar : bars_) {
    if (bar != nullptr) bar->SetLive(live);
  }
}

void DialogVORK::ShowMeasurement(MeasurementField field, double value) {
  EditSlot* edit = nullptr;
  switch (field) {
    case MeasurementField::kWindowLength:
      edit = &winLengthEdit_;
      break;
    case MeasurementField::kClipMaxCount:
      edit = &clipCountEdit_;
      break;
    case MeasurementField::kPeakRise:
      edit = &peakRiseEdit_;
      break;
    case MeasurementField::kPeakFall:
      edit = &peakFallEdit_;
      break;
    case MeasurementField::kRmsRise:
      edit = &rmsRiseEdit_;
      break;
    case MeasurementField::kRmsFall:
      edit = &rmsFallEdit_;
      break;
  }
  if (edit != nullptr && edit->control != nullptr) edit->control->SetValue(value);
}

void DialogVORK::ApplyRmsMaxStyle(int32_t style, bool selectItem) {
  if (!settings_.ApplyRmsMaxStyle(style)) return;
  for (MeterBar* bar : bars_) {
    if (bar != nullptr) bar->SetRmsMaxStyle(style);
  }
  if (style == kMaxOff && showMaxRms != 0) {
    if (rmsRowLabel.control != nullptr) rmsRowLabel.control->SetText(Repaint::kNow, "RMS");
    showMaxRms = 0;
  }
  if (selectItem) SelectComboItem(maxRmsCombo.control, kStyleCount, style);
}

void DialogVORK::ApplyPeakMaxStyle(int32_t style, bool selectItem) {
  if (!settings_.ApplyPeakMaxStyle(style)) return;
  for (MeterBar* bar : bars_) {
    if (bar != nullptr) bar->SetPeakMaxStyle(style);
  }
  if (style == kMaxOff && showMaxPeak != 0) {
    if (peakRowLabel.control != nullptr) peakRowLabel.control->SetText(Repaint::kNow, "Peak");
    showMaxPeak = 0;
  }
  if (selectItem) SelectComboItem(maxPeakCombo.control, kStyleCount, style);
}

void DialogVORK::ApplyView(int32_t newView, bool selectItem) {
  if (!settings_.ApplyView(newView)) return;
  const bool showRms = newView != kViewPeak;
  const bool showPeak = newView != kViewRms;
  for (MeterBar* bar : bars_) {
    if (bar != nullptr) bar->SetView(showRms, showPeak);
  }
  if (selectItem) SelectComboItem(viewCombo.control, kViewCount, newView);
}

void DialogVORK::ApplyMeterType(int32_t type, bool selectItem) {
  // No zones, range or offset exist for a type beyond K-12 (only a damaged saved state
  // brings one): the current type stays.
  if (!settings_.ApplyMeterType(type)) return;

  const bool custom = type == kMeterCustom;
  double levels[kZoneLevelCount];
  for (int i = 0; i < kZoneLevelCount; ++i) levels[i] = settings_.levels[i];
  int32_t heights[3] = {};
  double offset = 0.0;
  if (custom) {
    BarGeometry::CustomSplit(levels[kMaxLevel], levels[kAlarmLevel], levels[kWarningLevel],
                             levels[kMinLevel], barSize[0].height, heights);
  } else {
    const KScale& k = kKScales[type - kMeterK20];
    for (int i = 0; i < kZoneLevelCount; ++i) levels[i] = k.levels[i];
    for (int i = 0; i < 3; ++i) heights[i] = k.heights[i];
    offset = k.offset;
  }

  if (scale != nullptr) {
    scale->SetRange(levels[kMinLevel], levels[kMaxLevel]);
    scale->Draw();
  }
  displayOffset = offset;
  for (MeterBar* bar : bars_) {
    if (bar != nullptr) bar->SetZones(levels, heights, &kZoneColours);
  }
  for (const EditSlot& edit : levelEdits_) {
    if (edit.control != nullptr) EnableWindow(edit.control->hwnd, custom ? TRUE : FALSE);
  }
  const uint32_t colour = custom ? textArgb : dimTextArgb;
  for (TextSlot* label :
       {&maxLevelLabel, &alarmLevelLabel, &warningLevelLabel, &minLevelLabel, &levelLabel}) {
    if (label->control != nullptr) label->control->SetTextColour(colour);
  }
  if (selectItem) SelectComboItem(typeCombo.control, kTypeCount, type);
}

void DialogVORK::ApplyCustomZones() {
  const double(&levels)[kZoneLevelCount] = settings_.levels;
  int32_t heights[3] = {};
  BarGeometry::CustomSplit(levels[kMaxLevel], levels[kAlarmLevel], levels[kWarningLevel],
                           levels[kMinLevel], barSize[0].height, heights);
  for (MeterBar* bar : bars_) {
    if (bar != nullptr) bar->SetZones(levels, heights, nullptr);
  }
  if (scale != nullptr) {
    scale->SetRange(levels[kMinLevel], levels[kMaxLevel]);
    scale->Draw();
  }
}

void DialogVORK::ApplyZoneLevel(int index, double level) {
  // A level that is not a number (a damaged saved state, a typed "nan") changes nothing,
  // nor does an index beyond the four.
  if (!settings_.ApplyZoneLevel(index, level)) return;
  const EditSlot& edit = levelEdits_[index];
  if (edit.control != nullptr) edit.control->SetValue(settings_.levels[index]);
  // A K type keeps its own zones and range; Custom takes the stored levels when it is
  // chosen again.
  if (settings_.meterType == kMeterCustom) ApplyCustomZones();
}

void DialogVORK::SetZoneLevels(const double (&levels)[kZoneLevelCount]) {
  bool changed = false;
  for (int i = 0; i < kZoneLevelCount; ++i) {
    // As in ApplyZoneLevel: an equal level writes nothing, and its edit keeps its text.
    if (levels[i] == settings_.levels[i]) continue;
    settings_.levels[i] = levels[i];
    if (levelEdits_[i].control != nullptr) levelEdits_[i].control->SetValue(levels[i]);
    changed = true;
  }
  if (changed && settings_.meterType == kMeterCustom) ApplyCustomZones();
}

// ---------------------------------------------------------------------------------
// Events. Every child was created with identifier 0, so senders are told apart only by
// their window handles; a handle that is none of the panel's controls is ignored.

namespace {

constexpr double kLevelStep = 1.0;         // dB per wheel notch over a zone level
constexpr double kMeasurementStep = 0.01;  // per notch over the other decimal edits

bool Holds(const TextSlot& slot, HWND window) {
  return slot.control != nullptr && slot.control->hwnd() == window;
}

bool Holds(const EditSlot& slot, HWND window) {
  return slot.control != nullptr && slot.control->hwnd != nullptr && slot.control->hwnd == window;
}

bool Holds(const ComboSlot& slot, HWND window) {
  return slot.control != nullptr && slot.control == window;
}

}  // namespace

bool ClipCountFromEdit(double value, int direction, int32_t& count) {
  // Converting NaN, or a value beyond the 32-bit range, to an integer is undefined.
  if (std::isnan(value)) return false;
  const int64_t stepped = static_cast<int64_t>(SettingLimits::TruncateToCount(value)) + direction;
  if (stepped > INT32_MAX) {
    count = INT32_MAX;
  } else if (stepped < INT32_MIN) {
    count = INT32_MIN;
  } else {
    count = static_cast<int32_t>(stepped);
  }
  return true;
}

void DialogVORK::OnNcLButtonDblClk(WPARAM, LPARAM) {
  RECT client = {};
  GetClientRect(hwnd(), &client);
  collapsed = client.bottom - client.top <= 0 ? 1 : 0;
}

const NumberEdit* DialogVORK::FindEdit(HWND window) const {
  for (const EditSlot& slot : levelEdits_) {
    if (Holds(slot, window)) return slot.control;
  }
  for (const EditSlot* slot : {&winLengthEdit_, &peakRiseEdit_, &peakFallEdit_, &rmsRiseEdit_,
                               &rmsFallEdit_, &clipCountEdit_}) {
    if (Holds(*slot, window)) return slot->control;
  }
  return nullptr;
}

bool DialogVORK::IsEdit(HWND window) const { return FindEdit(window) != nullptr; }

bool DialogVORK::EditTextChanged(HWND window) const {
  const NumberEdit* edit = FindEdit(window);
  return edit != nullptr && edit->TextChanged();
}

void DialogVORK::OnCommand(WPARAM wParam, LPARAM lParam) {
  const HWND sender = reinterpret_cast<HWND>(lParam);
  if (sender == nullptr) return;  // a menu or an accelerator, not a control
  // The edit control's own EN_ notifications arrive here too, from the same windows
  // and with the same identifier 0: only the exact code tells them from ours.
  switch (HIWORD(wParam)) {
    case CBN_SELCHANGE:
      OnComboSelection(sender);
      return;
    case NOTIFY_EDIT_KEYDOWN:
      // Enter keeps what the field shows, typed over or not, then gives the focus to
      // the panel; the focus loss that follows finds nothing new to commit.
      if (LOWORD(wParam) == VK_RETURN && IsEdit(sender)) {
        CommitEdit(sender, 0);
        SetFocus(hwnd());
      }
      return;
    case NOTIFY_EDIT_FOCUS_LOST:
      // Only typed text: the text the panel wrote is the setting rounded to its format,
      // and passing through a field must not round the setting.
      if (EditTextChanged(sender)) CommitEdit(sender, 0);
      return;
    default:
      return;
  }
}

void DialogVORK::OnComboSelection(HWND combo) {
  using Apply = void (DialogVORK::*)(int32_t, bool);
  const struct {
    const ComboSlot* slot;
    Apply apply;
  } combos[] = {
      {&maxPeakCombo, &DialogVORK::ApplyPeakMaxStyle},
      {&maxRmsCombo, &DialogVORK::ApplyRmsMaxStyle},
      {&viewCombo, &DialogVORK::ApplyView},
      {&typeCombo, &DialogVORK::ApplyMeterType},
  };
  for (const auto& entry : combos) {
    if (!Holds(*entry.slot, combo)) continue;
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return;
    const LRESULT data = SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == CB_ERR) return;
    // The combo already shows the choice.
    (this->*entry.apply)(static_cast<int32_t>(data), false);
    return;
  }
}

void DialogVORK::CommitEdit(HWND window, int direction) {
  if (window == nullptr) return;
  for (int i = 0; i < kZoneLevelCount; ++i) {
    const EditSlot& edit = levelEdits_[i];
    if (!Holds(edit, window)) continue;
    double level = edit.control->GetValue();
    if (direction != 0) level += direction * kLevelStep;
    // Typed "nan" is refused by the level itself; the edit shows what was kept.
    if (std::isnan(level)) {
      edit.control->SetValue(settings_.levels[i]);
      return;
    }
    ApplyZoneLevel(i, level);
    return;
  }
  if (effect == nullptr) return;

  if (Holds(clipCountEdit_, window)) {
    int32_t count = 0;
    if (ClipCountFromEdit(clipCountEdit_.control->GetValue(), direction, count)) {
      effect->SetClipMaxCount(count);
    }
    clipCountEdit_.control->SetValue(effect->clipMaxCount());
    return;
  }

  using Setter = void (PlugIn::*)(double) noexcept;
  using Getter = double (PlugIn::*)() const noexcept;
  const struct {
    EditSlot* slot;
    Setter set;
    Getter get;
  } measurements[] = {
      {&winLengthEdit_, &PlugIn::SetWindowLength, &PlugIn::windowLength},
      {&peakRiseEdit_, &PlugIn::SetPeakRise, &PlugIn::peakRise},
      {&peakFallEdit_, &PlugIn::SetPeakFall, &PlugIn::peakFall},
      {&rmsRiseEdit_, &PlugIn::SetRmsRise, &PlugIn::rmsRise},
      {&rmsFallEdit_, &PlugIn::SetRmsFall, &PlugIn::rmsFall},
  };
  for (const auto& entry : measurements) {
    if (!Holds(*entry.slot, window)) continue;
    double value = entry.slot->control->GetValue();
    if (direction != 0) value += direction * kMeasurementStep;
    // The setter clamps (or refuses NaN); the edit shows what it kept.
    (effect->*entry.set)(value);
    entry.slot->control->SetValue((effect->*entry.get)());
    return;
  }
}

void DialogVORK::OnTextClicked(HWND line) {
  if (line == nullptr) return;
  if (Holds(peakRowLabel, line)) {
    // Without a held maximum there is nothing to show instead of the level.
    if (settings_.maxStylePeak == kMaxOff) return;
    showMaxPeak = showMaxPeak != 0 ? 0 : 1;
    peakRowLabel.control->SetText(Repaint::kNow, showMaxPeak != 0 ? "Max.Peak" : "Peak");
    return;
  }
  if (Holds(rmsRowLabel, line)) {
    if (settings_.maxStyleRms == kMaxOff) return;
    showMaxRms = showMaxRms != 0 ? 0 : 1;
    rmsRowLabel.control->SetText(Repaint::kNow, showMaxRms != 0 ? "Max.RMS" : "RMS");
    return;
  }
  for (int c = 0; c < 2; ++c) {
    if (Holds(peakReadout[c], line) || Holds(rmsReadout[c], line)) {
      // Stopped, the levels are silence and the maxima would only fall back to it.
      // Nothing is redrawn now: the next refresh shows the maxima restarting.
      if (effect == nullptr || !effect->running()) return;
      for (MeterBar* bar : bars_) {
        if (bar != nullptr) bar->ResetMaxima();
      }
      return;
    }
    if (Holds(clipReadout[c], line)) {
      ResetClipCounts();
      return;
    }
  }
}

LRESULT DialogVORK::OnUserMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case MSG_TEXT_CLICKED:
      OnTextClicked(reinterpret_cast<HWND>(lParam));
      break;
    case MSG_EDIT_WHEEL: {
      // The whole wParam's sign: the distance's, since it fills the high word.
      const auto turn = static_cast<int32_t>(static_cast<uint32_t>(wParam));
      CommitEdit(reinterpret_cast<HWND>(lParam), turn > 0 ? 1 : turn < 0 ? -1 : 0);
      break;
    }
    case MSG_PANEL_UPDATE:
      // It may destroy the panel: nothing of this object is touched after it.
      PanelLinkImpl::RunPosted(lParam);
      return 0;
    case MSG_BAR_REDRAWN:
      // A held maximum may have fallen; the clip readouts have not changed.
      if (effect != nullptr) {
        const LevelRecord& levels = effect->levels();
        for (int c = 0; c < 2; ++c) {
          SetLevelReadouts(c, levels.GetPeakDb(c) + displayOffset,
                           levels.GetRmsDb(c) + displayOffset);
        }
        changed_.Paint(hwnd());
      }
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace quelmar
