/*
 * Matches the child windows of a panel with a fixed table of positions and then works them with
 * simulated input. The constructor copies the table and fills in the window handles; Of, Find and
 * Missing read that copy. The input methods bring the panel to the foreground first and aim at the
 * middle of a control's client area, while state is read back with window messages and calls.
 * Methods that take a Control use its handle unchecked, so pass one obtained from Of or Find.
 */
#include "support/PanelDriver.h"

#include <cstring>

#include "support/WindowTestSupport.h"

namespace quelmar_test {

namespace {

using Kind = PanelDriver::Kind;

// Where the panel's layout puts each control: top-left corner in client pixels.
const PanelDriver::Control kLayout[] = {
    {"typeCombo", Kind::kCombo, 186, 15, nullptr, nullptr},
    {"viewCombo", Kind::kCombo, 182, 42, nullptr, nullptr},
    {"maxPeakCombo", Kind::kCombo, 176, 268, nullptr, nullptr},
    {"maxRmsCombo", Kind::kCombo, 237, 268, nullptr, nullptr},
    {"winLengthEdit", Kind::kEdit, 237, 69, "%.3f", nullptr},
    {"clipCountEdit", Kind::kEdit, 237, 94, "%.0f", nullptr},
    {"maxLevelEdit", Kind::kEdit, 237, 134, "%.1f", nullptr},
    {"alarmLevelEdit", Kind::kEdit, 237, 159, "%.1f", nullptr},
    {"warningLevelEdit", Kind::kEdit, 237, 184, "%.1f", nullptr},
    {"minLevelEdit", Kind::kEdit, 237, 209, "%.1f", nullptr},
    {"peakRiseEdit", Kind::kEdit, 176, 295, "%.2f", nullptr},
    {"rmsRiseEdit", Kind::kEdit, 237, 295, "%.2f", nullptr},
    {"peakFallEdit", Kind::kEdit, 176, 320, "%.2f", nullptr},
    {"rmsFallEdit", Kind::kEdit, 237, 320, "%.2f", nullptr},
    {"clipReadout0", Kind::kText, 2, 15, nullptr, nullptr},
    {"clipRowLabel", Kind::kText, 42, 15, nullptr, nullptr},
    {"clipReadout1", Kind::kText, 77, 15, nullptr, nullptr},
    {"peakReadout0", Kind::kText, 0, 350, nullptr, nullptr},
    {"peakRowLabel", Kind::kText, 34, 350, nullptr, nullptr},
    {"peakReadout1", Kind::kText, 86, 350, nullptr, nullptr},
    {"rmsReadout0", Kind::kText, 0, 370, nullptr, nullptr},
    {"rmsRowLabel", Kind::kText, 34, 370, nullptr, nullptr},
    {"rmsReadout1", Kind::kText, 86, 370, nullptr, nullptr},
    {"typeLabel", Kind::kText, 125, 18, nullptr, nullptr},
    {"viewLabel", Kind::kText, 125, 45, nullptr, nullptr},
    {"winLengthLabel", Kind::kText, 115, 72, nullptr, nullptr},
    {"clipCountLabel", Kind::kText, 115, 97, nullptr, nullptr},
    {"maxLevelLabel", Kind::kText, 115, 137, nullptr, nullptr},
    {"peakHeader", Kind::kText, 176, 248, nullptr, nullptr},
    {"rmsHeader", Kind::kText, 237, 248, nullptr, nullptr},
    {"maxStyleLabel", Kind::kText, 115, 271, nullptr, nullptr},
    {"riseLabel", Kind::kText, 115, 298, nullptr, nullptr},
    {"fallLabel", Kind::kText, 115, 323, nullptr, nullptr},
};

// A point of the client area that no control covers: below the right column.
constexpr int kBackgroundX = 200;
constexpr int kBackgroundY = 365;

// The comparison ignores case, as window class names do.
bool IsClass(HWND window, const char* name) {
  char found[64] = {};
  GetClassNameA(window, found, sizeof found);
  return lstrcmpiA(found, name) == 0;
}

// EnumChildWindows hands its callback a single LPARAM, so the panel and the list to fill travel
// together in this struct.
struct Search {
  HWND panel;
  std::vector<PanelDriver::Control>* controls;
};

// Gives the child's handle to the layout entry with the same corner and a suitable class. It
// returns TRUE throughout, because FALSE would end the enumeration before the remaining children
// were seen.
BOOL CALLBACK Visit(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  // EnumChildWindows also descends into grandchildren, such as the edit inside a combo; only
  // direct children belong to the layout.
  if (GetParent(child) != search->panel) return TRUE;
  RECT r = {};
  GetWindowRect(child, &r);
  // Screen to client coordinates: the RECT is passed as two POINTs, its top-left and bottom-right
  // corners.
  MapWindowPoints(nullptr, search->panel, reinterpret_cast<POINT*>(&r), 2);
  for (PanelDriver::Control& c : *search->controls) {
    // The corner must match to the pixel, and an entry already filled keeps its first window.
    if (c.hwnd != nullptr || c.x != r.left || c.y != r.top) continue;
    const bool fits = c.kind == Kind::kCombo  ? IsClass(child, "ComboBox")
                      : c.kind == Kind::kEdit ? IsClass(child, "Edit")
                                              : IsClass(child, "UJ_TEXTLINEFX_Quelmare");
    // A window of another class at the right place leaves the entry null, so Missing reports it.
    if (fits) c.hwnd = child;
  }
  return TRUE;
}

// The result is in the window's own client coordinates, which is what ClickAt and TurnWheelAt are
// given along with that window.
POINT Middle(HWND window) {
  RECT r = {};
  GetClientRect(window, &r);
  return POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
}

}  // namespace

PanelDriver::PanelDriver(HWND panel)
    : panel_(panel), controls_(std::begin(kLayout), std::end(kLayout)) {
  // The search can live on the stack because EnumChildWindows returns only after the last
  // callback.
  Search search{panel, &controls_};
  EnumChildWindows(panel, Visit, reinterpret_cast<LPARAM>(&search));
}

// The pointers lead into controls_, so they hold only as long as this driver does.
std::vector<const PanelDriver::Control*> PanelDriver::Of(Kind kind) const {
  std::vector<const Control*> out;
  for (const Control& c : controls_) {
    if (c.kind == kind && c.hwnd != nullptr) out.push_back(&c);
  }
  return out;
}

// Null means either a name that the layout does not list or a listed control that the panel did
// not have.
const PanelDriver::Control* PanelDriver::Find(const char* name) const {
  for (const Control& c : controls_) {
    if (std::strcmp(c.name, name) == 0) return c.hwnd != nullptr ? &c : nullptr;
  }
  return nullptr;
}

std::vector<std::string> PanelDriver::Missing() const {
  std::vector<std::string> out;
  for (const Control& c : controls_) {
    if (c.hwnd == nullptr) out.push_back(c.name);
  }
  return out;
}

// Simulated input goes to the foreground window, so the panel must be in front before keys or
// clicks are sent. Messages are pumped after a change to let the panel handle its activation
// first.
void PanelDriver::Activate() {
  if (GetForegroundWindow() != panel_) {
    SetForegroundWindow(panel_);
    PumpMessages();
  }
}

bool PanelDriver::PickComboItem(const Control& combo, int index) {
  Activate();
  // A click on a combo that is already open would close it, so every list is closed before the
  // click.
  CloseLists();
  const POINT m = Middle(combo.hwnd);
  ClickAt(combo.hwnd, m.x, m.y);
  PumpUntil([&] { return SendMessageA(combo.hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 500);
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  // The state is asked again here instead of being taken from the wait above, which may end
  // without a list.
  const bool dropped = SendMessageA(combo.hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0 &&
                       GetComboBoxInfo(combo.hwnd, &info) && info.hwndList != nullptr;
  // With a negative index the result still tells whether the list had opened.
  if (!dropped || index < 0) {
    PressKey(VK_ESCAPE);
    CloseLists();
    return dropped;
  }
  const int itemHeight = static_cast<int>(SendMessageA(info.hwndList, LB_GETITEMHEIGHT, 0, 0));
  const POINT list = Middle(info.hwndList);
  // Aims at the middle of the row: index 2 with rows 16 pixels high gives 2 * 16 + 8 = 40. Rows
  // are counted from the top of the list window, so the item must be in view and the list not
  // scrolled.
  ClickAt(info.hwndList, list.x, index * itemHeight + itemHeight / 2);
  PumpFor(20);
  CloseLists();
  return true;
}

// Closes by message instead of by input, so it needs neither the foreground nor the focus.
void PanelDriver::CloseLists() {
  for (const Control* c : Of(Kind::kCombo)) {
    if (SendMessageA(c->hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0) {
      SendMessageA(c->hwnd, CB_SHOWDROPDOWN, FALSE, 0);
      PumpMessages();
    }
  }
}

void PanelDriver::Click(const Control& control) {
  Activate();
  const POINT m = Middle(control.hwnd);
  ClickAt(control.hwnd, m.x, m.y);
}

void PanelDriver::ClickBackground() {
  Activate();
  ClickAt(panel_, kBackgroundX, kBackgroundY);
}

void PanelDriver::LeaveEdit(Leave leave) {
  switch (leave) {
    case Leave::kEnter:
      PressKey(VK_RETURN);
      break;
    case Leave::kClickBackground:
      ClickBackground();
      break;
    case Leave::kClickElsewhere:
      // A caption: a text line takes the focus when clicked.
      if (const Control* caption = Find("riseLabel")) Click(*caption);
      break;
    case Leave::kStay:
      break;
  }
}

// Home followed by Shift+End selects the whole line, so the first character typed replaces the old
// text. The edit must hold a single line for that.
void PanelDriver::TypeInto(const Control& edit, const std::string& text, Leave leave) {
  Click(edit);
  PressKey(VK_HOME);
  KeyDown(VK_SHIFT);
  PressKey(VK_END);
  KeyUp(VK_SHIFT);
  if (text.empty()) {
    // Typing nothing would leave the selected text in place, so an empty text needs a Delete.
    PressKey(VK_DELETE);
  } else {
    TypeText(text.c_str());
  }
  LeaveEdit(leave);
}

void PanelDriver::WheelOver(const Control& edit, int notches, Leave leave) {
  Click(edit);
  const POINT m = Middle(edit.hwnd);
  // WHEEL_DELTA is 120, so 2 notches send 240 and -3 send -360.
  TurnWheelAt(edit.hwnd, m.x, m.y, notches * WHEEL_DELTA);
  LeaveEdit(leave);
}

// An item whose data is itself -1 cannot be told from an empty selection.
long PanelDriver::SelectedData(const Control& combo) const {
  const LRESULT index = SendMessageA(combo.hwnd, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return -1;
  return static_cast<long>(SendMessageA(combo.hwnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

// Text beyond 255 characters is cut off by the buffer.
std::string PanelDriver::Text(const Control& control) const {
  char text[256] = {};
  GetWindowTextA(control.hwnd, text, sizeof text);
  return text;
}

// GetFocus knows only the focus of the calling thread's own message queue, so on another thread
// this would not see the panel's controls.
bool PanelDriver::HasFocus(const Control& control) const { return GetFocus() == control.hwnd; }

}  // namespace quelmar_test
