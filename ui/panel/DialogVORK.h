#pragma once
// The plug-in's panel: the popup window with the two meter bars, the scale between them,
// the readouts and every control, and the display settings that decide how the bars,
// the scale and the readouts present the measured levels.
//
// The display settings, the bars and the edits are the panel's own: the effect
// object's link (PanelLinkImpl) works them through the operations below, and the rest
// of the panel's parts stay open to its tests.
//
// Threads: everything runs on the thread that constructs the panel (the host's
// user-interface thread), which owns its window and every child. What the effect
// object asks of it from another thread arrives as a posted MSG_PANEL_UPDATE
// (PanelLinkImpl), and is carried out here when the thread pumps.
#include <windows.h>

#include <cstdint>

#include "ui/toolkit/GdiPlus.h"

#include "host/PanelLink.h"
#include "settings/Defaults.h"
#include "settings/DisplaySettings.h"
#include "ui/meter/DbScale.h"
#include "ui/meter/MeterBar.h"
#include "ui/panel/ControlSlot.h"
#include "ui/toolkit/BaseWnd.h"
#include "ui/toolkit/NumberEdit.h"
#include "ui/toolkit/PaintBatch.h"
#include "ui/toolkit/TextLineWndGDIP.h"

namespace quelmar {

class PlugIn;

using ComboSlot = ControlSlot<HWND>;
using EditSlot = ControlSlot<NumberEdit*>;
using TextSlot = ControlSlot<TextLineWndGDIP*>;

constexpr UINT_PTR kRefreshTimerId = 1;
constexpr UINT kRefreshMs = 250;

class DialogVORK : public BaseWnd {
 public:
  // rect is the window's, as left, top, right and bottom; the window stays hidden.
  DialogVORK(PlugIn* effect, HWND parent, int left, int top, int right, int bottom);
  ~DialogVORK() override;

  void OnSize(UINT width, UINT height, WPARAM sizeType) override;
  // Notes whether the client area has any height left (the host may roll the window
  // up); the refresh draws nothing while it has none.
  void OnNcLButtonDblClk(WPARAM hitTest, LPARAM screenPos) override;
  // Combo selections, Enter in an edit and an edit's commit on losing the focus.
  void OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnTimer(WPARAM id, LPARAM lParam) override;
  // Text line clicks, the wheel over an edit and a bar's fall redraw; always 0.
  LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnShowWindow(WPARAM shown) override;

  // Both bars from the current levels, then the six readouts. Only what changes is
  // drawn, and all of it reaches the screen through one device context.
  void RefreshMeters();
  // Clears both channels' clip counters; shows the zeros at once when not processing.
  void ResetClipCounts();

  // The display settings. An equal value changes nothing; selectItem also selects the
  // value's item in the setting's combo box (the saved-state loader asks for it).
  void ApplyRmsMaxStyle(int32_t style, bool selectItem);
  void ApplyPeakMaxStyle(int32_t style, bool selectItem);
  void ApplyView(int32_t newView, bool selectItem);
  void ApplyMeterType(int32_t type, bool selectItem);
  // index is a ZoneLevelIndex; the level is held between its neighbours.
  void ApplyZoneLevel(int index, double level);
  // Four levels that already form a chain, taken as they are: each one that differs is
  // stored and shown, then the zones and the scale follow once.
  void SetZoneLevels(const double (&levels)[kZoneLevelCount]);
  const DisplaySettings& displaySettings() const { return settings_; }

  // Before processing starts: the floor of the host's sample range, for both bars.
  void PrepareBars(double floorLevel);
  void SetBarsLive(bool live);
  // Shows a measurement setting's stored value in its edit.
  void ShowMeasurement(MeasurementField field, double value);

  // channel 0 or 1; null when the bar could not be made.
  MeterBar* bar(int channel) const { return bars_[channel]; }
  const EditSlot& maxLevelEdit() const { return levelEdits_[kMaxLevel]; }
  const EditSlot& alarmLevelEdit() const { return levelEdits_[kAlarmLevel]; }
  const EditSlot& warningLevelEdit() const { return levelEdits_[kWarningLevel]; }
  const EditSlot& minLevelEdit() const { return levelEdits_[kMinLevel]; }
  const EditSlot& winLengthEdit() const { return winLengthEdit_; }
  const EditSlot& peakRiseEdit() const { return peakRiseEdit_; }
  const EditSlot& peakFallEdit() const { return peakFallEdit_; }
  const EditSlot& rmsRiseEdit() const { return rmsRiseEdit_; }
  const EditSlot& rmsFallEdit() const { return rmsFallEdit_; }
  const EditSlot& clipCountEdit() const { return clipCountEdit_; }

  struct Point {
    int32_t x;
    int32_t y;
  };
  struct Size {
    int32_t width;
    int32_t height;
  };

  int32_t collapsed = 0;
  PlugIn* effect = nullptr;
  HFONT controlFont = nullptr;
  uint32_t backArgb = 0xFF282828;
  uint32_t textArgb = 0xDCFFFFFF;
  uint32_t dimTextArgb = 0xDCB6B6B7;
  double displayOffset = 0.0;
  int32_t showMaxRms = 0;
  int32_t showMaxPeak = 0;
  DbScale* scale = nullptr;
  Point barPos[2] = {};
  Size barSize[2] = {};
  int32_t scaleLeft = 0;
  int32_t scaleRight = 0;
  int32_t scaleLabelX = 0;
  int32_t scaleTop = 0;
  int32_t scaleBottom = 0;
  ComboSlot typeCombo;
  ComboSlot viewCombo;
  ComboSlot maxPeakCombo;
  ComboSlot maxRmsCombo;
  TextSlot typeLabel;
  TextSlot viewLabel;
  TextSlot maxStyleLabel;
  TextSlot maxLevelLabel;
  TextSlot alarmLevelLabel;
  TextSlot warningLevelLabel;
  TextSlot minLevelLabel;
  TextSlot winLengthLabel;
  TextSlot riseLabel;
  TextSlot fallLabel;
  TextSlot clipCountLabel;
  TextSlot levelLabel;
  TextSlot peakHeader;
  TextSlot rmsHeader;
  TextSlot peakReadout[2];
  TextSlot rmsReadout[2];
  TextSlot clipReadout[2];
  TextSlot peakRowLabel;
  TextSlot rmsRowLabel;
  TextSlot clipRowLabel;
  Gdiplus::GdiplusStartupInput gdiplusInput;
  ULONG_PTR gdiplusToken = 0;

 private:
  void SetLayout();
  void CreateCombo(ComboSlot& slot, const char* const* items, int count, int32_t setting);
  void CreateEdit(EditSlot& slot, const char* format, double value);
  // A caption ends at its slot's right edge, beside the control it names; any other
  // text is centred in its slot.
  enum class TextKind { kCentred, kCaption };
  void CreateText(TextSlot& slot, const char* text, TextKind kind);
  // Writes a readout's text into its line unless the line shows it already, and adds
  // the line to changed_ when it does.
  void SetReadout(TextSlot& slot, double value);
  void SetReadoutText(TextSlot& slot, const char* text);
  // The peak and RMS readouts of a channel from its current display levels, or from
  // the bar's held maxima where the row shows them; changed_ gathers what they change.
  void SetLevelReadouts(int channel, double peakLevel, double rmsLevel);
  void OnComboSelection(HWND combo);
  // Takes the edit's value over, stepped by direction (-1, 0 or +1) units of its kind,
  // and shows what was kept. A window that is none of the ten edits is ignored.
  void CommitEdit(HWND window, int direction);
  void OnTextClicked(HWND line);
  // The one of the ten edits whose window this is; null for any other window.
  const NumberEdit* FindEdit(HWND window) const;
  bool IsEdit(HWND window) const;
  // Whether the user has typed over what the panel last wrote into that edit.
  bool EditTextChanged(HWND window) const;
  void ApplyCustomZones();

  // meterType, view, maxStylePeak, maxStyleRms and the zone levels maxLevel, alarmLevel,
  // warningLevel and minLevel, by ZoneLevelIndex.
  DisplaySettings settings_ = Defaults::kDisplay;
  MeterBar* bars_[2] = {nullptr, nullptr};
  EditSlot levelEdits_[kZoneLevelCount];  // by ZoneLevelIndex
  EditSlot winLengthEdit_;
  EditSlot peakRiseEdit_;
  EditSlot peakFallEdit_;
  EditSlot rmsRiseEdit_;
  EditSlot rmsFallEdit_;
  EditSlot clipCountEdit_;
  // What the refresh has drawn since it last reached the screen.
  PaintBatch changed_;
};

// The clip run length that an edit's value asks for: truncated towards zero, stepped by
// direction and kept within the 32-bit range (the setter limits it further). False for
// a value that is not a number, which asks for nothing.
bool ClipCountFromEdit(double value, int direction, int32_t& count);

// Selects the first of the combo's count items whose item data equals value; a value
// that no item carries leaves the selection as it was.
void SelectComboItem(HWND combo, int count, int32_t value);

}  // namespace quelmar
