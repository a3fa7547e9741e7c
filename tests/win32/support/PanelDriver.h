#pragma once
// A user at one panel of the real DLL: finds the panel's child controls by where the
// layout puts them, and works them with real input (SendInput) as a user does, clicking
// combos and their list items, clicking text lines, typing into edits and leaving them
// with Enter or a click elsewhere, turning the wheel. It also reads back what the
// controls show.
//
// Threads: the thread that owns the panel window.
#include <windows.h>

#include <string>
#include <vector>

namespace quelmar_test {

class PanelDriver {
 public:
  enum class Kind { kCombo, kEdit, kText };
  struct Control {
    const char* name;
    Kind kind;
    int x;
    int y;
    const char* format;  // edits: the printf format of the value shown
    HWND hwnd;
  };
  enum class Leave { kEnter, kClickBackground, kClickElsewhere, kStay };

  explicit PanelDriver(HWND panel);

  HWND panel() const { return panel_; }
  // Controls of one kind, in the layout's order; the name of each is the panel's.
  std::vector<const Control*> Of(Kind kind) const;
  const Control* Find(const char* name) const;
  // Names of controls the layout lists but the panel did not have; empty when all found.
  std::vector<std::string> Missing() const;

  // Opens a combo with a click and clicks the item at index; a negative index closes
  // the list with Escape instead. False when the list did not drop down.
  bool PickComboItem(const Control& combo, int index);
  void Click(const Control& control);
  void ClickBackground();
  // Clicks into the edit, selects its text, types the new one and leaves it as asked.
  void TypeInto(const Control& edit, const std::string& text, Leave leave);
  // Clicks into the edit, then turns the wheel by notches (positive: away from the user).
  void WheelOver(const Control& edit, int notches, Leave leave);
  // Closes any list left dropped down.
  void CloseLists();

  // The item data of a combo's selection; -1 when nothing is selected.
  long SelectedData(const Control& combo) const;
  std::string Text(const Control& control) const;
  bool HasFocus(const Control& control) const;

 private:
  void Activate();
  void LeaveEdit(Leave leave);

  HWND panel_;
  std::vector<Control> controls_;
};

}  // namespace quelmar_test
